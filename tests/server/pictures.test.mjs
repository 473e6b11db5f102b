// Picture uploads and gets: the preview by the critter's maker, the icon by its members, PNG
// bodies under a size cap from signed-in callers only; the pictures are public to read.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bearer, critterCode, critterWithPartner, madeCritter, newCritterId, startServer } from './harness.mjs';

// The first bytes of a 1 x 1 PNG, then a marker so that two pictures differ.
function png(marker) {
  const header = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex');
  return Buffer.concat([header, Buffer.from(marker)]);
}

describe('pictures', () => {
  let server, maker, partner, stranger, cid;
  const put = async (path, body, client, type = 'image/png') =>
    fetch(server.url + path, { method: 'PUT', headers: { 'content-type': type, ...(await bearer(client)) }, body });

  before(async () => {
    server = await startServer();
    ({ maker, partner, stranger, cid } = await critterWithPartner(server));
  });
  after(() => server.stop());

  it('stores the maker\'s preview and shows it in the critter link\'s preview', async () => {
    assert.equal((await put(`/api/preview/${cid}`, png('maker'), maker)).status, 200);
    const got = await fetch(`${server.url}/preview/${cid}`);
    assert.equal(got.status, 200);
    assert.equal(got.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await got.arrayBuffer()), png('maker'));
    const html = await (await fetch(`${server.url}/c/${critterCode(cid)}`)).text();
    assert.match(html, new RegExp(`<meta property="og:image" content="[^"]*/preview/${cid}">`));
  });

  it('stores an icon from any member; the check tells whether one is stored', async () => {
    const other = await madeCritter(maker);
    assert.equal((await fetch(`${server.url}/icon/${other}?check`)).status, 404);
    assert.equal((await put(`/api/icon/${other}`, png('maker icon'), maker)).status, 200);
    assert.equal((await put(`/api/icon/${cid}`, png('partner icon'), partner)).status, 200);
    assert.equal((await fetch(`${server.url}/icon/${cid}?check`)).status, 200);
    const icon = await fetch(`${server.url}/icon/${cid}`);
    assert.deepEqual(Buffer.from(await icon.arrayBuffer()), png('partner icon'));
    const manifest = await (await fetch(`${server.url}/m/home/${critterCode(cid)}`)).json();
    assert.equal(manifest.icons[0].src, `/icon/${cid}`);
  });

  it('refuses uploads without a sign-in, by others, of other bodies, for unknown critters', async () => {
    const unknown = newCritterId();
    const cases = [
      ['no token', `/api/preview/${cid}`, png('x'), null, 401],
      ['partner sets the preview', `/api/preview/${cid}`, png('x'), () => partner, 403],
      ['stranger sets the preview', `/api/preview/${cid}`, png('x'), () => stranger, 403],
      ['stranger sets the icon', `/api/icon/${cid}`, png('x'), () => stranger, 403],
      ['not a PNG', `/api/preview/${cid}`, Buffer.from('GIF89a not a png at all, no'), () => maker, 415],
      ['empty body', `/api/icon/${cid}`, Buffer.alloc(0), () => maker, 415],
      ['unknown critter', `/api/icon/${unknown}`, png('x'), () => maker, 404],
      ['not a critter id', `/api/icon/..%2f..%2fsecrets`, png('x'), () => maker, 404],
    ];
    for (const [what, path, body, who, status] of cases) {
      const res = await put(path, body, who && who());
      assert.equal(res.status, status, what);
      assert.ok((await res.json()).message, what);
    }
    const forged = await fetch(`${server.url}/api/icon/${cid}`, {
      method: 'PUT', headers: { authorization: 'Bearer not.a.token' }, body: png('x'),
    });
    assert.equal(forged.status, 401);
    assert.deepEqual(Buffer.from(await (await fetch(`${server.url}/preview/${cid}`)).arrayBuffer()),
      png('maker'), 'nothing replaced');
    assert.equal((await fetch(`${server.url}/icon/${unknown}?check`)).status, 404);
  });

  it('takes pictures up to 2 MiB and refuses larger ones', async () => {
    const big = Buffer.concat([png(''), Buffer.alloc(2 * 1024 * 1024 - 33)]);
    assert.equal((await put(`/api/preview/${cid}`, big, maker)).status, 200);
    const res = await put(`/api/preview/${cid}`, Buffer.concat([big, Buffer.alloc(1)]), maker).catch((e) => e);
    if (!(res instanceof Error)) assert.equal(res.status, 413);
    assert.equal((await fetch(`${server.url}/preview/${cid}`)).headers.get('content-length'), String(big.length));
    assert.equal((await put(`/api/icon/${cid}`, Buffer.alloc(70 * 1024), maker, 'text/plain')).status, 415,
      'picture uploads read bodies past the 64 KiB limit of other requests');
  });
});

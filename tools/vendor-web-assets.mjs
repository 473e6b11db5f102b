// Copies the front-end files that come from npm into web/assets, where the shell embeds them
// and the server serves them. Files that are already up to date are left alone, so their
// time stamps (and the builds that depend on them) stay put.
import { copyFileSync, mkdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const bricolage = '@fontsource-variable/bricolage-grotesque/files';
const instrument = '@fontsource/instrument-sans/files';

const FILES = [
  ['@supabase/supabase-js/dist/umd/supabase.js', 'assets/supabase'],
  ...['latin', 'latin-ext'].flatMap((range) => [
    [`${bricolage}/bricolage-grotesque-${range}-opsz-normal.woff2`,
      `assets/woff/bricolage-grotesque-${range}-opsz.woff2`],
    ...[400, 500, 600].map((weight) => [
      `${instrument}/instrument-sans-${range}-${weight}-normal.woff2`,
      `assets/woff/instrument-sans-${range}-${weight}.woff2`]),
  ]),
];

const same = (a, b) => existsSync(b) && readFileSync(a).equals(readFileSync(b));

for (const [from, to] of FILES) {
  const source = join(modules, from);
  const target = join(root, 'web', to);
  if (same(source, target)) continue;
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(source, target);
}

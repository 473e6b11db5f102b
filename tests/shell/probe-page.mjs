// Where things are on the probe pages (tests/shell/pages), in pixels from the window's top left
// corner: the probe app's window size, its buttons, and the spot that turns green once the
// page has checked the bridge.
export const WIDTH = 380;
export const HEIGHT = 620;
export const HIDE_BUTTON = [100, 450];
export const QUIT_BUTTON = [280, 450];
export const MIRROR_BUTTON = [100, 530];
export const CHROME_LINK = [280, 530];
export const READY_SPOT = [200, 580];
export const GREEN = '#00ff00';

// The site in Debian's chromium, headless: each program's page is loaded,
// played with real key events from its key script, and its canvas compared
// pixel for pixel with the native headless runner's frame of the same
// screen, scaled the same way; the tones the page scheduled are compared
// with the native --tones; PLONT.DAT survives a reload.
//
// node --test pages.test.mjs, with CGA_SITE (the built site), CGA_NATIVE_BIN
// (the native build's bin/) and CGA_SOURCE_DIR set. One web server serves
// every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const site = process.env.CGA_SITE;
const nativeBin = process.env.CGA_NATIVE_BIN;
const source = process.env.CGA_SOURCE_DIR;
const chromium = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => existsSync(p));
const kFrameWidth = 704;
const kFrameHeight = 240;
const kFrameSeconds = (912 * 262) / 14318181.818;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let server;
let address;
let browser;
let scratch;

before(async () => {
  assert.ok(site && nativeBin && source, 'CGA_SITE, CGA_NATIVE_BIN and CGA_SOURCE_DIR are needed');
  assert.ok(chromium, 'chromium is not installed');
  scratch = mkdtempSync(join(tmpdir(), 'cga-pages-'));
  server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', site, '0'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  address = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said);
      if (port) resolve(`http://127.0.0.1:${port[1]}/`);
    });
    server.on('exit', () => reject(new Error('the web server did not start')));
  });
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-quic', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    userDataDir: join(scratch, 'profile') });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// --- the native runner

function runNative(program, args, cwd) {
  const result = spawnSync(join(nativeBin, program), ['--frontend', 'headless', ...args], { cwd, encoding: 'utf8' });
  assert.ok(result.status === 0 || result.status === 3, `${program} ${args.join(' ')}: ${result.status} ${result.stderr}`);
  return result;
}

// The native frames of a screen at `seconds` and the next three blink
// phases of the cursor (8 frames each), or at the end when it ends itself.
function nativeFrames(program, keys, seconds) {
  const frames = [];
  for (let phase = 0; phase < 4; phase += 1) {
    const dir = mkdtempSync(join(scratch, `${program}-`));
    const picture = join(dir, 'frame.png');
    const args = ['--run-for', String(seconds + phase * 8 * kFrameSeconds), '--screenshot', picture];
    if (keys) args.push('--keys', join(source, keys));
    const result = runNative(program, args, dir);
    frames.push(readPng(picture));
    if (result.status === 0) break;  // ended: its last screen is all there is
  }
  return frames;
}

// An 8-bit RGB or RGBA PNG, not interlaced (as the runner and the browser
// write them): its size and 0xRRGGBB pixels.
function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'eight bits a sample');
      assert.ok(body[9] === 2 || body[9] === 6, 'an RGB or RGBA picture');
      assert.equal(body[12], 0, 'not interlaced');
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; i += 1) {
    pixels[i] = (rows[i * channels] << 16) | (rows[i * channels + 1] << 8) | rows[i * channels + 2];
  }
  return { width, height, pixels };
}

// The runner's frame: 704 x 240 pixels.
function readPng(path) {
  const png = decodePng(readFileSync(path));
  assert.equal(png.width, kFrameWidth);
  assert.equal(png.height, kFrameHeight);
  return png.pixels;
}

// --- the window's sharp scaling (services/frontends/window/sharp_scale.cpp), for the expected canvas

function fitPicture(width, height) {
  let w = width;
  let h = height;
  if (width * 576 <= height * 704) h = Math.min(Math.max(Math.round((width * 576) / 704), 1), height);
  else w = Math.min(Math.max(Math.round((height * 704) / 576), 1), width);
  return { x: Math.trunc((width - w) / 2), y: Math.trunc((height - h) / 2), width: w, height: h,
    prescaleX: Math.max(1, Math.ceil(w / kFrameWidth)), prescaleY: Math.max(1, Math.ceil(h / kFrameHeight)) };
}

function taps(picture, frame, prescale) {
  const out = [];
  const enlarged = frame * prescale;
  for (let i = 0; i < picture; i += 1) {
    const p = ((i + 0.5) * enlarged) / picture - 0.5;
    let t0 = Math.floor(p);
    let f = p - t0;
    if (t0 < 0) {
      t0 = 0;
      f = 0;
    }
    const t1 = Math.min(t0 + 1, enlarged - 1);
    const tap = { a: Math.trunc(Math.min(t0, enlarged - 1) / prescale), b: Math.trunc(t1 / prescale), weight: 0 };
    tap.weight = tap.a === tap.b ? 0 : Math.round(f * 256);
    if (tap.weight === 256) {
      tap.a = tap.b;
      tap.weight = 0;
    }
    out.push(tap);
  }
  return out;
}

function blend(a, b, weight) {
  if (weight === 0 || a === b) return a;
  const keep = 256 - weight;
  const rb = Math.floor(((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) / 256) & 0xff00ff;
  const g = Math.floor(((a & 0x00ff00) * keep + (b & 0x00ff00) * weight) / 256) & 0x00ff00;
  return rb | g;
}

// The frame as the canvas of `width` x `height` shows it: RGBA bytes.
function scaled(frame, width, height) {
  const layout = fitPicture(width, height);
  const across = taps(layout.width, kFrameWidth, layout.prescaleX);
  const down = taps(layout.height, kFrameHeight, layout.prescaleY);
  const rows = new Uint32Array(layout.width * kFrameHeight);
  for (let row = 0; row < kFrameHeight; row += 1) {
    for (let x = 0; x < layout.width; x += 1) {
      const t = across[x];
      rows[row * layout.width + x] = blend(frame[row * kFrameWidth + t.a], frame[row * kFrameWidth + t.b], t.weight);
    }
  }
  const out = Buffer.alloc(width * height * 4);
  for (let i = 3; i < out.length; i += 4) out[i] = 255;  // black bars
  for (let y = 0; y < layout.height; y += 1) {
    const t = down[y];
    for (let x = 0; x < layout.width; x += 1) {
      const p = blend(rows[t.a * layout.width + x], rows[t.b * layout.width + x], t.weight);
      const at = ((layout.y + y) * width + layout.x + x) * 4;
      out[at] = p >> 16;
      out[at + 1] = (p >> 8) & 0xff;
      out[at + 2] = p & 0xff;
    }
  }
  return out;
}

// --- the page

async function openPage(program, query = '') {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 760 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(`${address}${program}.html${query}`);
  await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
  // A click starts the sound, as a person's would.
  await page.mouse.click(450, 400);
  return page;
}

const kKeyNames = { SPACE: 'Space', ENTER: 'Enter', ESC: 'Escape', TAB: 'Tab', BACKSPACE: 'Backspace', UP: 'ArrowUp',
  DOWN: 'ArrowDown', LEFT: 'ArrowLeft', RIGHT: 'ArrowRight', HOME: 'Home', END: 'End', PGUP: 'PageUp',
  PGDN: 'PageDown', INS: 'Insert', DEL: 'Delete' };

async function waitForText(page, wanted, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const text = await page.evaluate(() => window.cgaPage.screenText());
    if (text.split('\n').some((row) => row.includes(wanted))) return;
    if (Date.now() > deadline) assert.fail(`"${wanted}" never showed; the screen:\n${text}`);
    await sleep(20);
  }
}

// Plays a key script of the runner's with real key events, at `speed`.
async function playScript(page, file, speed) {
  const lines = readFileSync(join(source, file), 'utf8').split('\n');
  // Keys on lines one after another reach the native runner at one moment
  // of machine time: here they are sent at once, not each after the last one
  // was answered, which on a loaded machine can take long enough for the
  // program to have moved on (TUMBRIX's ball, between its start and drop).
  let keys = [];
  const pressKeys = async () => {
    const batch = keys;
    keys = [];
    if (batch.length === 1) await pressKey(page, batch[0]);
    else if (batch.length > 1) await Promise.all(batch.flatMap((key) => [page.keyboard.down(key), page.keyboard.up(key)]));
  };
  for (const line of lines) {
    const command = line.replace(/#.*$/, '').trim();
    if (!command) continue;
    const [word, ...rest] = command.split(/\s+/);
    const argument = rest.join(' ');
    if (word === 'key') {
      if (kKeyNames[argument] || /^F\d+$/.test(argument)) keys.push(kKeyNames[argument] || argument);
      else if (argument.length === 1) keys.push(argument);
      else assert.fail(`no key ${argument} in this test's table`);
      continue;
    }
    await pressKeys();
    if (word === 'wait') await sleep((Number(argument) * 1000) / speed);
    else if (word === 'wait-text') await waitForText(page, JSON.parse(argument), 30000);
    else if (word === 'type') {
      for (const character of JSON.parse(argument)) {
        await page.keyboard.type(character);
        await sleep(50 / speed);
      }
    } else {
      assert.fail(`the pages' test plays no ${word}`);
    }
  }
  await pressKeys();
}

async function pressKey(page, key) {
  if (key.length === 1) await page.keyboard.type(key);
  else await page.keyboard.press(key);
}

// Waits until the canvas shows one of `frames` exactly; returns which.
async function expectCanvas(page, frames, what) {
  const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const expected = frames.map((frame) => scaled(frame, size[0], size[1]).toString('base64'));
  const result = await page.evaluate(async (wanted) => {
    const decoded = wanted.map((text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    const canvas = document.getElementById('canvas');
    const context = canvas.getContext('2d');
    let best = Infinity;
    for (let attempt = 0; attempt < 40; attempt += 1) {
      const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < decoded.length; i += 1) {
        let differ = 0;
        for (let j = 0; j < shown.length; j += 1) if (shown[j] !== decoded[i][j]) differ += 1;
        if (differ === 0) return { match: i };
        best = Math.min(best, differ);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return { match: -1, best };
  }, expected);
  assert.ok(result.match >= 0, `${what}: the canvas (${size}) never showed the native frame; ${result.best} bytes differ at best`);
  return result.match;
}

// --- the tests

const screens = [
  { program: 'tumbrix', keys: 'docs/tumbrix-title.keys', seconds: 5, speed: 1, wait: 'Ball-drop game.' },
  { program: 'glyphex', keys: 'docs/glyphex.keys', seconds: 10, speed: 2 },
  { program: 'hushlok', keys: 'docs/hushlok.keys', seconds: 30, speed: 4 },
  { program: 'plont', keys: 'docs/plont.keys', seconds: 10, speed: 2 },
  { program: 'grommelwick', keys: 'docs/grommelwick.keys', seconds: 20, speed: 2 },
  { program: 'palavis', keys: null, seconds: 1.0, speed: 1, wait: 'Press any key to quit!' },
  { program: 'murvane', keys: null, seconds: 200, speed: 25, ends: true },
];

for (const screen of screens) {
  test(`${screen.program}: the page's canvas is the native frame, sharp-scaled`, async () => {
    const frames = nativeFrames(screen.program, screen.keys, screen.seconds);
    const page = await openPage(screen.program, `?speed=${screen.speed}`);
    try {
      if (screen.keys && !screen.wait) await playScript(page, screen.keys, screen.speed);
      if (screen.wait) await waitForText(page, screen.wait, 15000);
      if (screen.ends) await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 60000 });
      await expectCanvas(page, frames, screen.program);
      assert.deepEqual(page.errors, []);
      console.log(`# ${screen.program}: first frame ${(await page.evaluate(() => window.cgaPage.firstFrameAt)).toFixed(0)} ms after the page was asked for`);
    } finally {
      await page.close();
    }
  });
}

test('palavis: a key ends it, and the page offers to run it again', async () => {
  const page = await openPage('palavis');
  try {
    await waitForText(page, 'Press any key to quit!', 15000);
    await page.keyboard.press('KeyK');
    await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.result), { status: 0, report: '' });
    assert.equal(await page.$eval('#again', (button) => button.hidden), false);
    await page.click('#again');
    await page.waitForFunction(() => window.cgaPage.runs === 2 && window.cgaPage.result === null &&
      window.cgaPage.screenText().includes('Press any key to quit!'), { timeout: 15000 });
  } finally {
    await page.close();
  }
});

function parseTones(text) {
  return text.trim().split('\n').filter(Boolean).map((line) => {
    const [start, hertz, length] = line.split(' ').map(Number);
    return { start, hertz, length };
  });
}

test('tumbrix: the tones scheduled in the page are the native --tones', async () => {
  const speed = 4;
  const dir = mkdtempSync(join(scratch, 'tones-'));
  runNative('tumbrix', ['--keys', join(source, 'tests/browser/tumbrix-tones.keys'), '--run-for', '40', '--tones', join(dir, 'tones')], dir);
  const native = parseTones(readFileSync(join(dir, 'tones'), 'utf8'));
  const page = await openPage('tumbrix', `?speed=${speed}`);
  try {
    await playScript(page, 'tests/browser/tumbrix-tones.keys', speed);
    const { tones, state, output } = await page.evaluate(() => ({ tones: window.cgaPage.tones,
      state: window.cgaPage.audioState(), output: window.cgaPage.outputLatency() }));
    assert.ok(tones.length >= 12, `only ${tones.length} tones`);
    assert.ok(native.length >= tones.length);
    // The same tones; their starts the same but for the moment the keys
    // arrived (a person's, not the script's).
    let shifted = 0;
    for (let i = 0; i < tones.length; i += 1) {
      const shown = native[i];
      assert.equal(Number(tones[i].hertz.toPrecision(6)), shown.hertz, `tone ${i}`);
      assert.ok(Math.abs(tones[i].length - shown.length) < 1e-6, `tone ${i}'s length`);
      if (i > 0) {
        const gap = tones[i].start - tones[i - 1].start;
        const nativeGap = shown.start - native[i - 1].start;
        if (Math.abs(gap - nativeGap) > 2e-6) shifted += 1;
      }
    }
    assert.ok(shifted <= 1, `${shifted} gaps between tones differ from native`);
    // Scheduled in Web Audio: on time (within a frame of machine time) and
    // little ahead of the moment they were made (the page's part of the
    // latency; the output adds its own).
    assert.equal(state, 'running');
    const scheduled = tones.filter((tone) => tone.at !== null);
    assert.ok(scheduled.length >= 12, `${scheduled.length} tones scheduled`);
    const latencies = scheduled.map((tone) => tone.latency);
    console.log(`# tumbrix: ${scheduled.length} tones scheduled, latency ${(Math.min(...latencies) * 1000).toFixed(1)} to ${(Math.max(...latencies) * 1000).toFixed(1)} ms, of which the output's ${(output * 1000).toFixed(1)} ms`);
    for (const tone of scheduled) {
      const late = (tone.at - scheduled[0].at) - (tone.start - scheduled[0].start) / speed;
      assert.ok(Math.abs(late) < kFrameSeconds, `a tone ${late} s off its machine time`);
      assert.ok(tone.ahead < 0.05, `a tone scheduled ${tone.ahead} s ahead`);
    }
  } finally {
    await page.close();
  }
});

test('plont: PLONT.DAT is kept in the browser and survives a reload', async () => {
  const dir = mkdtempSync(join(scratch, 'plont-'));
  runNative('plont', ['--keys', join(source, 'docs/plont.keys'), '--run-for', '10'], dir);
  const native = readFileSync(join(dir, 'PLONT.DAT'));
  const page = await openPage('plont', '?speed=2');
  try {
    await playScript(page, 'docs/plont.keys', 2);
    await page.waitForSelector('#download:not([hidden])', { timeout: 10000 });
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.keptFiles), ['PLONT.DAT']);
    const kept = await page.evaluate(() => Array.from(window.cgaPage.module.FS.readFile('/data/PLONT.DAT')));
    assert.deepEqual(Buffer.from(kept), native);
  } finally {
    await page.close();
  }
});

// Types text as the browser's paste does.
async function paste(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

test('grommelwick: pasted text is typed; the screenshot button saves the screen as a 4:3 PNG', async () => {
  const frames = nativeFrames('grommelwick', 'docs/grommelwick.keys', 20);
  const page = await openPage('grommelwick', '?speed=2');
  try {
    await waitForText(page, 'Enter Message ?', 15000);
    await paste(page, 'Grommel\r\n');
    await waitForText(page, 'Magnification ? ', 15000);
    await paste(page, '4\n');
    await expectCanvas(page, frames, 'grommelwick, pasted');
    // What the page saves: the link it would click, caught.
    await page.evaluate(() => {
      window.saved = [];
      HTMLAnchorElement.prototype.click = function keep() {
        window.saved.push([this.download, this.href]);
      };
    });
    await page.click('#screenshot');
    await page.waitForFunction(() => window.saved.length > 0, { timeout: 10000 });
    const [name, bytes] = await page.evaluate(async () => {
      const [fileName, href] = window.saved[0];
      return [fileName, Array.from(new Uint8Array(await (await fetch(href)).arrayBuffer()))];
    });
    assert.match(name, /^grommelwick-\d{8}-\d{6}\.png$/);
    const shot = decodePng(Buffer.from(bytes));
    assert.deepEqual([shot.width, shot.height], [1408, 1152]);
    const same = frames.some((frame) => {
      const expected = scaled(frame, 1408, 1152);
      for (let i = 0; i < shot.pixels.length; i += 1) {
        const p = shot.pixels[i];
        if (expected[i * 4] !== p >> 16 || expected[i * 4 + 1] !== ((p >> 8) & 0xff) || expected[i * 4 + 2] !== (p & 0xff)) return false;
      }
      return true;
    });
    assert.ok(same, 'the screenshot is not the native frame, sharp-scaled to 1408x1152');
  } finally {
    await page.close();
  }
});

test('tumbrix: the machine stands still while the page is hidden', async () => {
  // The title stays 10 s of machine time: 2.5 s at speed 4, unless the
  // page is hidden for 3 s of them.
  const page = await openPage('tumbrix', '?speed=4');
  try {
    const started = Date.now();
    const hide = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'hidden', { value, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await hide(true);
    await sleep(3000);
    const text = await page.evaluate(() => window.cgaPage.screenText());
    assert.ok(!text.includes('<Q> to quit'), 'the title went on while hidden');
    await hide(false);
    await waitForText(page, '<Q> to quit', 15000);
    assert.ok(Date.now() - started > 4500, 'the title was shorter than its 2.5 s plus the 3 s hidden');
  } finally {
    await page.close();
  }
});

test('touch screens: a row of the keys the program reads', async () => {
  const page = await openPage('plont', '?touch=1&speed=2');
  try {
    assert.deepEqual(await page.$$eval('#touch button', (buttons) => buttons.map((b) => b.textContent)), ['space']);
    await waitForText(page, 'Press space bar to continue...', 15000);
    await page.click('#touch button');
    await waitForText(page, 'Plonted back', 15000);
  } finally {
    await page.close();
  }
  const tumbrix = await openPage('tumbrix', '?touch=1');
  try {
    assert.deepEqual(await tumbrix.$$eval('#touch button', (buttons) => buttons.map((b) => b.textContent)), ['space', 'Q']);
  } finally {
    await tumbrix.close();
  }
});

test('the index shows the seven programs, each linked to its page', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(address);
    const links = await page.$$eval('.programs a', (all) => all.map((a) => [a.getAttribute('href'), a.querySelector('img').naturalWidth]));
    assert.deepEqual(links.map(([href]) => href), ['tumbrix.html', 'glyphex.html', 'hushlok.html', 'plont.html',
      'grommelwick.html', 'murvane.html', 'palavis.html']);
    for (const [href, width] of links) assert.ok(width > 0, `${href}'s picture did not load`);
  } finally {
    await page.close();
  }
});

// The browser build in headless Chromium, one check per run: node checks.mjs NAME OUT_DIR
//   loading      the page loads and shows the loading screen
//   taps1045     touches through the DevTools protocol play song 1045 with no misses
//   saves        a run's gold survives a reload, and a killed browser started again on its profile
//   phone        a 390x844 screenshot of a run shows the field filling the screen
//   unlock       the first touch starts the sound
//   sync         a bot's run of 1045 keeps the music within 5 ms of the field
//   touchtime    taps handled late by a busy page are judged at the instant they happened
import fs from 'node:fs';
import path from 'node:path';
import { launch, open, line, until, gameStarted, screenOpen, gold, savedGold, Fingers, check } from './lib.mjs';

const [name, outDir = '.'] = process.argv.slice(2);
fs.mkdirSync(outDir, { recursive: true });
const out = (f) => path.join(outDir, f);

// Plays the running field from the game's tap plan: each tile pressed at the instant its lower
// edge meets the dead line, long tiles held to their end.
async function playFromPlan(page, runEnd) {
  const client = await page.target().createCDPSession();
  const fingers = new Fingers(client);
  const pressed = new Set();
  const timers = [];
  let done = false;
  runEnd.then(() => { done = true; }, () => { done = true; });
  while (!done) {
    const plan = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module.ccall('velmora_tap_plan', 'number', ['number'], [1.0]))));
    const now = await page.evaluate(() => performance.now());
    for (const t of plan.taps) {
      if (pressed.has(t.i)) continue;
      pressed.add(t.i);
      const wait = Math.max(0, t.down - now - 4);   // the protocol's own delay, about
      timers.push(setTimeout(async () => {
        const id = await fingers.press(t.x, t.y);
        setTimeout(() => fingers.lift(id), Math.max(30, t.up - t.down));
      }, wait));
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  timers.forEach(clearTimeout);
  return pressed.size;
}

const plan = (page, seconds) =>
  page.evaluate((s) => JSON.parse(Module.UTF8ToString(Module.ccall('velmora_tap_plan', 'number', ['number'], [s]))), seconds);
const judged = (page) =>
  page.evaluate(() => JSON.parse(Module.UTF8ToString(Module.ccall('velmora_judgements', 'number', ['number'], [0]))).judged);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => [...a].sort((p, q) => p - q)[a.length >> 1];

function runEndNumbers(text) {
  const m = /run end: song (\d+), score (\d+), stars (\d+), perfect (\d+), great (\d+), cool (\d+), miss (\d+)/.exec(text);
  if (!m) throw new Error('not a run-end line: ' + text);
  const [song, score, stars, perfect, great, cool, miss] = m.slice(1).map(Number);
  return { song, score, stars, perfect, great, cool, miss };
}

// A picture fills the screen when no edge row or column is the page's own background.
async function edgesCovered(page, file) {
  await page.screenshot({ path: file });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const bg = [0x14, 0x0c, 0x2e];
    const px = (x, y) => g.getImageData(x, y, 1, 1).data;
    let samples = 0, background = 0, distinct = new Set();
    for (let i = 0; i < 40; ++i) {
      for (const [x, y] of [[Math.floor(i * img.width / 40), 1], [Math.floor(i * img.width / 40), img.height - 2],
                            [1, Math.floor(i * img.height / 40)], [img.width - 2, Math.floor(i * img.height / 40)]]) {
        const d = px(x, y);
        ++samples;
        if (Math.abs(d[0] - bg[0]) < 3 && Math.abs(d[1] - bg[1]) < 3 && Math.abs(d[2] - bg[2]) < 3) ++background;
      }
    }
    for (let i = 0; i < 200; ++i) {
      const d = px(Math.floor((i * 7919) % img.width), Math.floor((i * 104729) % img.height));
      distinct.add(d[0] >> 4 << 8 | d[1] >> 4 << 4 | d[2] >> 4);
    }
    return { width: img.width, height: img.height, samples, background, distinct: distinct.size };
  }, fs.readFileSync(file).toString('base64'));
}

const HOME = '?open=CommonPanel&open=MainPanel';   // the home screens: their top bar reads the save

const checks = {
  async loading() {
    const browser = await launch();
    try {
      const page = await open(browser, '');
      await gameStarted(page);
      const started = Date.now() - page.openedAt;
      for (;;) {
        if (await screenOpen(page, 'LoadingPanel') === 1) break;
        if (Date.now() - page.openedAt > 60000) throw new Error('no loading screen; last lines:\n' + page.lines.slice(-10).join('\n'));
        await new Promise((r) => setTimeout(r, 50));
      }
      const shown = Date.now() - page.openedAt;
      await new Promise((r) => setTimeout(r, 1000));
      const pic = await edgesCovered(page, out('loading.png'));
      check('the loading screen is drawn', pic.distinct > 8, `${pic.distinct} colours in ${pic.width}x${pic.height}`);
      check('the loading screen shows', true, `game started ${started} ms, loading screen ${shown} ms after the page opened`);
    } finally {
      await browser.close();
    }
  },

  async taps1045() {
    const browser = await launch();
    try {
      const page = await open(browser, '?play=1045');
      const runEnd = line(page, /run end: song 1045/, 240000);
      await gameStarted(page);
      const taps = await playFromPlan(page, runEnd);
      const r = runEndNumbers(await runEnd);
      const sync = await line(page, /sync: worst/, 5000).catch(() => 'no sync line');
      check('touches played 1045 with no misses', r.miss === 0 && r.perfect + r.great + r.cool > 0,
            `${taps} tiles touched; perfect ${r.perfect}, great ${r.great}, cool ${r.cool}, miss ${r.miss}; ${sync}`);
      await until(page, () => Module.ccall('velmora_screen_open', 'number', ['string'], ['CelebratePanel']) === 1 ||
                              Module.ccall('velmora_screen_open', 'number', ['string'], ['DiePanel']) === 1,
                  null, 30000, 'the results screen');
      await page.screenshot({ path: out('taps1045-results.png') });
      check('the results screen shows', true);
    } finally {
      await browser.close();
    }
  },

  async saves() {
    const profile = fs.mkdtempSync(path.join(outDir, 'profile-'));
    let browser = await launch({ profile });
    let credited;
    try {
      const page = await open(browser, '?play=1045&autoplay');
      await gameStarted(page);
      const before = await gold(page);
      await line(page, /run end: song 1045/, 240000);
      // The reward is credited once the results show; then the write reaches the browser's storage.
      credited = await until(page, (b) => {
        const g = Module.ccall('velmora_gold', 'number', [], []);
        return g > b ? g : 0;
      }, before, 30000, 'gold credited');
      const from = page.lines.length;
      await line(page, /data: synced/, 20000, from).catch(() => null);
      await new Promise((r) => setTimeout(r, 500));
      check('the run credited gold', credited > before, `${before} -> ${credited}`);
      await page.goto(page.url().split('?')[0] + HOME, { waitUntil: 'load' });
      await gameStarted(page, 'the game started again');
      const afterReload = await savedGold(page);
      check('the gold survives a reload', afterReload === credited, `${afterReload}`);
    } finally {
      // Killed, not closed: nothing gets the chance to write on the way out.
      browser.process().kill('SIGKILL');
      await new Promise((r) => setTimeout(r, 500));
    }
    browser = await launch({ profile });
    try {
      const page = await open(browser, HOME);
      await gameStarted(page, 'the game started after the kill');
      const afterKill = await savedGold(page);
      check('the gold survives killing the browser', afterKill === credited, `${afterKill}`);
    } finally {
      await browser.close();
    }
  },

  async phone() {
    const browser = await launch();
    try {
      const page = await open(browser, '?play=1045&autoplay');
      await gameStarted(page);
      await until(page, () => Module.ccall('velmora_tap_plan', 'number', ['number'], [1]) &&
                              Module.UTF8ToString(Module.ccall('velmora_tap_plan', 'number', ['number'], [3])).includes('"i"'),
                  null, 60000, 'the run running');
      await new Promise((r) => setTimeout(r, 1500));
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, scrollH: document.documentElement.scrollHeight };
      });
      check('the canvas covers the page at the pixel ratio',
            canvas.cssW === 390 && canvas.cssH === 844 && canvas.w === 1170 && canvas.h === 2532 && canvas.scrollH <= 844,
            JSON.stringify(canvas));
      const pic = await edgesCovered(page, out('phone-390x844.png'));
      check('the field fills the screen', pic.width === 1170 && pic.height === 2532 && pic.background === 0 && pic.distinct > 8,
            `${pic.width}x${pic.height}, ${pic.background} of ${pic.samples} edge samples background, ${pic.distinct} colours`);
      // Another scene's pictures are not in the first download: they come when first shown.
      const scene = '/assets/Resources/Scenes/Scene_0021.png';
      const had = await page.evaluate((f) => Module.FS.analyzePath(f).exists, scene);
      await page.evaluate(() => Module.ccall('velmora_show_scene', 'number', ['number'], [2]));
      await until(page, (f) => Module.FS.analyzePath(f).exists, scene, 20000, 'the second scene fetched');
      check('a scene not shipped with the page is fetched when shown', !had);
    } finally {
      await browser.close();
    }
  },

  async sync() {
    const browser = await launch();
    try {
      const page = await open(browser, '?play=1045&autoplay');
      await gameStarted(page);
      const sync = await line(page, /sync: worst/, 240000);
      const output = page.lines.find((l) => /audio: page output at/.test(l));
      check('the page plays through its worklet', !!output, page.lines.filter((l) => /sound|audio/.test(l)).join('; '));
      const m = /sync: worst ([\d.]+) ms over (\d+) frames/.exec(sync);
      check('the music keeps to the field within 5 ms', m && Number(m[1]) <= 5 && Number(m[2]) > 600, `${sync}; ${output}`);
    } finally {
      await browser.close();
    }
  },

  // Each tap lands while the page is busy for a moment (as a long frame would keep it), so the
  // page handles it several milliseconds late; the run must judge it at its event time.
  async touchtime() {
    const browser = await launch();
    try {
      const page = await open(browser, '?play=1045', {
        before: () => {
          window.touchTimes = [];
          addEventListener('touchstart', (e) => window.touchTimes.push({ at: e.timeStamp, handled: performance.now() }), true);
        },
      });
      await gameStarted(page);
      await until(page, () => Module.UTF8ToString(Module.ccall('velmora_tap_plan', 'number', ['number'], [3])).includes('"i"'),
                  null, 60000, 'the run running');
      const fingers = new Fingers(await page.target().createCDPSession());
      const taps = [];
      while (taps.length < 8) {
        const before = Date.now();
        const pageNow = await page.evaluate(() => performance.now());
        const pageAt = (before + Date.now()) / 2;   // node's clock when the page read pageNow
        const t = (await plan(page, 2.0)).taps.find((x) => !taps.some((y) => y.i === x.i) &&
                                                          x.down - pageNow > 80 && x.up - x.down < 100);
        if (!t) { await sleep(100); continue; }
        await sleep(pageAt + (t.down - pageNow) - 7 - Date.now());
        // Busy from a little before the tap to well after it.
        const busy = page.evaluate(() => { const end = performance.now() + 18; while (performance.now() < end); });
        await sleep(7);
        const id = await fingers.press(t.x, t.y);
        await sleep(40);
        await fingers.lift(id);
        await busy;
        taps.push(t);
        await sleep(150);
      }
      await sleep(300);
      const got = await judged(page);
      const times = await page.evaluate(() => window.touchTimes);
      const rows = taps.map((t, k) => {
        const j = got.find((g) => g.i === t.i);
        return { tile: t.i, late: times[k].handled - times[k].at, event: times[k].at - t.down, judged: j ? j.error : NaN };
      });
      const detail = rows.map((r) => `tile ${r.tile}: handled ${r.late.toFixed(1)} ms after its event, event ` +
                                     `${r.event.toFixed(1)} ms, judged ${r.judged.toFixed(1)} ms`).join('; ');
      check('the taps were handled late', median(rows.map((r) => r.late)) >= 5, detail);
      // The game dates a tap back at most 250 ms before the frame that reads it.
      const inReach = rows.filter((r) => r.late < 200);
      check('each tap is judged at its event time',
            inReach.length >= 5 && inReach.every((r) => Math.abs(r.judged - r.event) <= 2), detail);
    } finally {
      await browser.close();
    }
  },

  async unlock() {
    const browser = await launch({ autoplayPolicy: false });
    try {
      // This headless Chromium lets any page play at once, whatever its autoplay setting; a
      // phone's browser holds a page's sound until the player first touches it. That rule, put
      // in the page before the game loads: contexts start held and resume only after a gesture.
      // Only console lines and a touch from here on: anything evaluated would count as a gesture.
      const page = await open(browser, '', {
        before: () => {
          const Real = window.AudioContext;
          window.AudioContext = class extends Real {
            constructor(o) {
              super(o);
              if (!navigator.userActivation.hasBeenActive) super.suspend();
            }
            resume() {
              return navigator.userActivation.hasBeenActive ? super.resume() : Promise.resolve();
            }
          };
        },
      });
      const before = await line(page, /\[Info\] sound: \w+ at/, 60000);
      check('the sound waits for a touch', /sound: suspended/.test(before), before);
      await new Promise((r) => setTimeout(r, 500));
      const from = page.lines.length;
      await page.touchscreen.tap(195, 600);
      const after = await line(page, /\[Info\] sound: running/, 10000, from);
      check('the first touch starts the sound', true, `${before} -> ${after}`);
    } finally {
      await browser.close();
    }
  },
};

if (!checks[name]) {
  console.error('usage: node checks.mjs ' + Object.keys(checks).join('|') + ' OUT_DIR');
  process.exit(2);
}
checks[name]().then(() => process.exit(0), (e) => { console.error('FAILED: ' + (e.stack || e)); process.exit(1); });

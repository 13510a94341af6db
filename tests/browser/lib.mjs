// Headless Chromium around the browser build: a page at a phone's size, its console lines,
// the game's page functions, touches through the DevTools protocol.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

// puppeteer-core lives where the test run installed it (VELMORA_NODE_MODULES, its folder).
const require = createRequire(path.join(process.env.VELMORA_NODE_MODULES || path.join(process.cwd(), 'node_modules'), '..', 'x.js'));
const puppeteer = require('puppeteer-core');

export const BASE = process.env.VELMORA_PAGE_URL || 'http://127.0.0.1:18080/';

function chromiumPath() {
  if (process.env.VELMORA_CHROMIUM) return process.env.VELMORA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (or set VELMORA_CHROMIUM)');
}

export async function launch({ profile, autoplayPolicy = true } = {}) {
  const args = ['--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
                '--no-first-run', '--no-default-browser-check', '--disable-background-timer-throttling',
                '--disable-renderer-backgrounding'];
  // Headless Chromium lets pages play sound at once unless told to wait for a gesture as phones do.
  args.push(autoplayPolicy ? '--autoplay-policy=no-user-gesture-required' : '--autoplay-policy=user-gesture-required');
  // The sandbox cannot run as root; a normal user keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                            userDataDir: profile || fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-profile-')),
                            protocolTimeout: 120000 });
}

// A page at 390x844 (a phone held upright, pixel ratio 3), its console lines collected.
export async function open(browser, query = '', { width = 390, height = 844, ratio = 3, before } = {}) {
  const page = await browser.newPage();
  await page.emulate({ viewport: { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true },
                       userAgent: 'Mozilla/5.0 (Linux; Android 14) Velmora browser test' });
  page.lines = [];
  page.waiters = [];
  page.on('console', (m) => {
    const text = m.text();
    page.lines.push(text);
    if (process.env.VELMORA_BROWSER_VERBOSE) console.log('page: ' + text);
    for (const w of [...page.waiters]) if (w.re.test(text)) { page.waiters.splice(page.waiters.indexOf(w), 1); w.resolve(text); }
  });
  page.on('pageerror', (e) => { page.lines.push('pageerror: ' + e.message); console.log('page error: ' + e.message); });
  if (before) await page.evaluateOnNewDocument(before);
  page.openedAt = Date.now();
  await page.goto(BASE + query, { waitUntil: 'load' });
  return page;
}

// The first console line (already seen or still to come) matching `re`.
export function line(page, re, ms = 60000, from = 0) {
  const seen = page.lines.slice(from).find((l) => re.test(l));
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const w = { re, resolve };
    page.waiters.push(w);
    setTimeout(() => reject(new Error(`no console line ${re} within ${ms} ms; last lines:\n` +
                                      page.lines.slice(-15).join('\n'))), ms);
  });
}

export async function until(page, fn, arg, ms = 60000, what = 'the condition') {
  const end = Date.now() + ms;
  for (;;) {
    const v = await page.evaluate(fn, arg).catch(() => undefined);
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what} did not hold within ${ms} ms; last lines:\n` + page.lines.slice(-15).join('\n'));
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Waits for the game's start-up to finish in the page.
export const gameStarted = (page, what = 'the game started') =>
  until(page, () => typeof Module !== 'undefined' && Module.velmoraStarted, null, 60000, what);

// The game's page functions (0/undefined until the game has started).
export const screenOpen = (page, name) =>
  page.evaluate((n) => (typeof Module !== 'undefined' && Module.velmoraStarted)
    ? Module.ccall('velmora_screen_open', 'number', ['string'], [n]) : 0, name);
export const gold = (page) =>
  page.evaluate(() => (typeof Module !== 'undefined' && Module.velmoraStarted) ? Module.ccall('velmora_gold', 'number', [], []) : -1);
// The gold once the save has been read (it reads -1 before), waiting up to 30 s.
export const savedGold = async (page) =>
  await until(page, () => { const g = Module.ccall('velmora_gold', 'number', [], []); return g >= 0 ? g + 1 : 0; }, null, 30000) - 1;

// Fingers on the touch screen through the DevTools protocol: each event carries every finger
// still down, as a touch screen reports them.
export class Fingers {
  constructor(client) { this.client = client; this.down = new Map(); this.nextId = 1; }
  points() { return [...this.down.values()].map((p) => ({ ...p, radiusX: 4, radiusY: 4, force: 1 })); }
  async press(x, y) {
    const id = this.nextId++;
    this.down.set(id, { x, y, id });
    await this.client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
    return id;
  }
  async lift(id) {
    if (!this.down.delete(id)) return;
    await this.client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: this.points() });
  }
  async tap(x, y) { await this.lift(await this.press(x, y)); }
}

export function check(name, ok, detail) {
  if (!ok) throw new Error(`${name}: ${detail}`);
  console.log(`ok: ${name}${detail ? ' (' + detail + ')' : ''}`);
}

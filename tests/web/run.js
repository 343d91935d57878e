// The browser game's tests: dist/web served on 127.0.0.1, played in Debian's headless Chromium through
// puppeteer-core, and compared with the native headless runner on the same game directory.
//   node run.js --dist DIR --native BUILD_DIR [--chromium PATH]
// BUILD_DIR holds quirvane-headless and game/ (the directory the browser build packaged). Prints one
// line per case and "N passed, N failed"; the exit code is 1 when a case failed.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../web/serve');
const native = require('./native');

function options() {
  const args = process.argv.slice(2);
  const o = { chromium: fs.existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : '/usr/bin/chromium' };
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!['dist', 'native', 'chromium'].includes(key) || args[i + 1] === undefined) {
      console.error('usage: node run.js --dist DIR --native BUILD_DIR [--chromium PATH]');
      process.exit(2);
    }
    o[key] = path.resolve(args[i + 1]);
  }
  if (!o.dist || !o.native) {
    console.error('usage: node run.js --dist DIR --native BUILD_DIR [--chromium PATH]');
    process.exit(2);
  }
  return o;
}

// ---- a small test harness: named cases, each passes or fails with a reason
const results = [];
async function check(name, body) {
  const started = Date.now();
  try {
    const detail = await body();
    results.push({ name, ok: true });
    console.log(`ok    ${name}${detail ? ' (' + detail + ')' : ''}  [${((Date.now() - started) / 1000).toFixed(1)} s]`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL  ${name}\n      ${String(e && e.stack || e).split('\n').join('\n      ')}`);
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// ---- the page
async function openGame(browser, url, consoleErrors, setup) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  page.on('requestfailed', (r) => consoleErrors.push('request failed: ' + r.url()));
  if (setup) await page.evaluateOnNewDocument(setup);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}
const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, { timeout, polling: 50 }, arg);
const waitForFrame = (page, frame, timeout) => waitFor(page, (f) => window.quirvane && window.quirvane.frame >= f, frame, timeout);
async function readGameFile(page, file) {
  const bytes = await page.evaluate((f) => {
    try { return Array.from(Module.FS.readFile('/game/' + f)); } catch (e) { return null; }
  }, file);
  return bytes && Uint8Array.from(bytes);
}
async function capture(page, frame) {
  const rgba = await page.evaluate(async (f) => {
    const data = await window.quirvane.capture(f);
    return data && Array.from(data);
  }, frame);
  return rgba && Uint8Array.from(rgba);
}
// Canvas RGBA against the native shot's RGB, pixel by pixel.
function comparePicture(rgba, shot) {
  expect(rgba, 'the frame was not captured');
  expect(rgba.length === shot.width * shot.height * 4, `canvas holds ${rgba.length / 4} pixels, the shot ${shot.width * shot.height}`);
  let differing = 0, first = -1;
  for (let i = 0; i < shot.width * shot.height; i++) {
    if (rgba[4 * i] !== shot.rgb[3 * i] || rgba[4 * i + 1] !== shot.rgb[3 * i + 1] || rgba[4 * i + 2] !== shot.rgb[3 * i + 2] || rgba[4 * i + 3] !== 255) {
      if (first < 0) first = i;
      differing++;
    }
  }
  expect(differing === 0, `${differing} pixels differ, the first at (${first % shot.width}, ${Math.floor(first / shot.width)})`);
}

// CPU seconds used so far by the browser and all its child processes.
function browserCpuSeconds(pid) {
  const tick = 100;
  const children = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children[entry] = { ppid: fields[1], cpu: (+fields[11] + +fields[12]) / tick };
    } catch (e) {}
  }
  let total = 0;
  const inTree = (p) => { for (let n = 0; p && n < 64; n++, p = children[p] && children[p].ppid) if (p === String(pid)) return true; return false; };
  for (const p in children) if (inTree(p)) total += children[p].cpu;
  return total;
}

async function main() {
  const o = options();
  const consoleErrors = [];
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quirvane-web-'));
  const server = await serve(o.dist);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: o.chromium, headless: true, args, userDataDir: path.join(work, 'profile'),
    protocolTimeout: 360000,  // the race is waited for in the page, for up to five minutes
  });
  const ref = native.reference(o.native, work);
  let page = null;
  const measured = {};

  try {
    await check('the page loads and shows the first title picture', async () => {
      const t0 = Date.now();
      page = await openGame(browser, url, consoleErrors);
      await waitFor(page, () => window.quirvane && window.quirvane.firstTitleAt !== undefined);
      measured.firstTitle = await page.evaluate(() => window.quirvane.firstTitleAt);
      return `first title picture ${measured.firstTitle.toFixed(0)} ms after navigation, ${Date.now() - t0} ms here`;
    });

    await check(`the title picture at frame ${native.kTitleFrame} is the native runner's, byte for byte`, async () => {
      comparePicture(await capture(page, native.kTitleFrame), ref.title);
    });

    let menuFrame = -1;
    await check('a key press reaches the menu (and the menu is drawn as natively)', async () => {
      await waitForFrame(page, native.kTitleFrame + 5);
      await page.keyboard.press('z');
      // The menu's entry steps silence the engine.
      await waitFor(page, () => window.quirvane.audio.some((a) => a.command === 'stop' && a.alias === 'Engine'));
      menuFrame = await page.evaluate(() => window.quirvane.audio.find((a) => a.command === 'stop' && a.alias === 'Engine').frame);
      const shown = menuFrame + native.kMenuShotAfter;
      comparePicture(await capture(page, shown), native.menuShot(o.native, work, ref, menuFrame, shown));
      return `menu entered at frame ${menuFrame}`;
    });

    let race = null;
    await check('a race on course 1 with the pedal held finishes at the native frame', async () => {
      await waitForFrame(page, menuFrame + native.kMenuShotAfter + 5);
      const cpu0 = browserCpuSeconds(browser.process().pid), wall0 = Date.now();
      await page.keyboard.down('z');
      await waitFor(page, () => window.quirvane.trace.some((t) => / exit /.test(t)), null, 300000);
      const cpu1 = browserCpuSeconds(browser.process().pid), wall1 = Date.now();
      await page.keyboard.up('z');
      race = await page.evaluate(() => ({ trace: window.quirvane.trace.slice(), audio: window.quirvane.audio.slice() }));
      const finish = race.trace.find((t) => / finish 0 /.test(t));
      expect(finish, 'the player never finished: ' + race.trace.slice(-5).join(' | '));
      const time = +finish.split(' ')[3];
      expect(time === ref.finishTime, `finished in ${time} frames, natively ${ref.finishTime}`);
      const start = race.audio.find((a) => a.command === 'play' && a.alias === 'BGM1');
      expect(start, 'the race music was never started');
      const at = +finish.split(' ')[0] - start.frame;
      expect(at === ref.finishFrame - ref.raceStartFrame, `finished ${at} frames after the start, natively ${ref.finishFrame - ref.raceStartFrame}`);
      measured.cpu = (cpu1 - cpu0) / ((wall1 - wall0) / 1000);
      // Frames per second over the race, from the page's own frame clock.
      const from = start.frame + 2, to = +finish.split(' ')[0];
      const span = await page.evaluate((a, b) => window.quirvane.frameTime(b) - window.quirvane.frameTime(a), from, to);
      measured.fps = (to - from) / (span / 1000);
      return `${time} frames; the page ran at ${measured.fps.toFixed(2)} frames/s, the browser used ${(100 * measured.cpu).toFixed(0)} % of a core`;
    });

    await check('the race writes the native record files, byte for byte', async () => {
      await waitFor(page, () => window.quirvane.saves.pending === 0 && window.quirvane.saves.done > 0);
      for (const file of ['gst/hsr011.rpl', 'gst/hsr012.rpl']) {
        const bytes = await readGameFile(page, file);
        expect(bytes, `${file} was not written`);
        expect(sameBytes(bytes, ref.records[file]), `${file} differs from the native one (${bytes.length} bytes)`);
      }
    });

    await check("the race's device commands reach the audio graph in the native order", async () => {
      expect(race, 'no race was run');
      const start = race.audio.find((a) => a.command === 'play' && a.alias === 'BGM1');
      expect(start, 'the race music never reached the graph (was it rendered at build time?)');
      const exit = race.trace.find((t) => / exit /.test(t));
      const last = +exit.split(' ')[0];
      const web = race.audio.filter((a) => a.frame >= start.frame && a.frame <= last).map((a) => {
        const when = a.frame - start.frame;
        if (a.command === 'play') return `${when} play ${a.alias} from ${a.from}`;
        if (a.command === 'effect') return `${when} effect ${a.file}`;
        return `${when} ${a.command} ${a.alias}`;
      });
      const expected = ref.raceSounds;
      for (let i = 0; i < Math.max(web.length, expected.length); i++) {
        expect(web[i] === expected[i], `command ${i}: the page did "${web[i]}", natively "${expected[i]}"`);
      }
      const played = race.audio.filter((a) => a.frame >= start.frame && a.frame <= last && a.command === 'play' && a.kind === 'wave');
      const silent = played.filter((a) => !a.started && a.from / 1000 < a.duration);
      expect(silent.length === 0, `${silent.length} plays of a wave alias did not start a voice (first: ${JSON.stringify(silent[0])})`);
      const effects = race.audio.filter((a) => a.frame >= start.frame && a.frame <= last && a.command === 'effect');
      expect(effects.every((a) => a.started), 'an effect did not start a voice');
      // The engine aliases hold their whole files, decoded at open.
      for (const [alias, file] of [['Engine', 'snd/engine.wav'], ['Engine_Air', 'snd/engine_air.wav'], ['Accel_Off', 'snd/acoff.wav']]) {
        const open = race.audio.find((a) => a.command === 'open' && a.alias === alias);
        const seconds = native.waveSeconds(o.native, file);
        expect(open && Math.abs(open.duration - seconds) < 1e-6, `${alias} holds ${open && open.duration} s of ${file}'s ${seconds} s`);
      }
      const music = race.audio.find((a) => a.command === 'play' && a.kind === 'music');
      expect(music && (music.started || music.waitsForDecoding), 'the race music did not reach the graph');
      return `${web.length} commands, ${played.length} engine plays, ${effects.length} effects`;
    });

    await check('a reload keeps the record and the settings', async () => {
      const before = {};
      for (const file of ['gst/hsr011.rpl', 'sdt.dat']) before[file] = await readGameFile(page, file);
      expect(before['sdt.dat'], 'no settings file was written');
      await page.reload({ waitUntil: 'load' });
      await waitFor(page, () => window.quirvane && window.quirvane.state === 'running');
      for (const file of Object.keys(before)) {
        const after = await readGameFile(page, file);
        expect(after && sameBytes(after, before[file]), `${file} was not kept across the reload`);
      }
      // The storage holds the player's files as the game left them: no save's marker or staged image.
      const kept = await page.evaluate(() => {
        const list = (dir) => Module.FS.readdir(dir).filter((n) => n !== '.' && n !== '..');
        return list('/saved').concat(list('/saved/gst').map((n) => 'gst/' + n)).sort();
      });
      expect(kept.join() === 'gst,gst/hsr011.rpl,gst/hsr012.rpl,sdt.dat', `the browser keeps ${kept.join(', ')}`);
    });

    await check('a record downloads as its file, and a run file loads as a ghost of the chosen course', async () => {
      const downloads = path.join(work, 'downloads');
      fs.mkdirSync(downloads);
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.focus('#record');
      await page.select('#record', 'hsr011.rpl');
      await page.click('#download');
      const file = path.join(downloads, 'hsr011.rpl');
      for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
      expect(fs.existsSync(file), 'nothing was downloaded');
      expect(sameBytes(new Uint8Array(fs.readFileSync(file)), ref.records['gst/hsr011.rpl']), 'the download differs from the record');

      const shipped = await readGameFile(page, 'gst/gst028s.rpl');
      await page.select('#ghost-course', '2');
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#load-ghost')]);
      await chooser.accept([file]);
      await waitFor(page, () => /ghost 8 drives/.test(document.getElementById('note').textContent));
      for (const set of ['s', 'f']) {
        const ghost = await readGameFile(page, `gst/gst028${set}.rpl`);
        expect(ghost && sameBytes(ghost, ref.records['gst/hsr011.rpl']), `ghost 8 of course 2, set ${set}, is not the loaded run`);
      }
      expect(!sameBytes(shipped, ref.records['gst/hsr011.rpl']), 'the shipped ghost was already that run');
      const record = await readGameFile(page, 'gst/hsr011.rpl');
      expect(sameBytes(record, ref.records['gst/hsr011.rpl']), 'loading a ghost touched the record');

      const short = path.join(work, 'short.rpl');
      fs.writeFileSync(short, Buffer.alloc(100));
      const [again] = await Promise.all([page.waitForFileChooser(), page.click('#load-ghost')]);
      await again.accept([short]);
      await waitFor(page, () => /is not a recorded run/.test(document.getElementById('note').textContent));
      await page.focus('#screen');
    });

    await check("the page's Quit button closes the game as closing its window does", async () => {
      await page.click('#quit');
      await waitFor(page, () => window.quirvane.state === 'ended');
      const end = await page.evaluate(() => ({ trace: window.quirvane.trace.slice(), saves: window.quirvane.saves }));
      expect(end.trace.some((t) => / unload$/.test(t)), 'the game did not unload');
      await waitFor(page, () => window.quirvane.saves.pending === 0);
      expect(await page.evaluate(() => window.quirvane.saves.failed) === 0, 'a save did not reach the browser storage');
      // Space and the arrows would scroll the page: while the game has the focus they are its own.
      const kept = await page.evaluate(() => ['Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'KeyZ'].map((code) => {
        const e = new KeyboardEvent('keydown', { code, key: code === 'Space' ? ' ' : code, cancelable: true, bubbles: true });
        document.getElementById('screen').dispatchEvent(e);
        return e.defaultPrevented;
      }));
      expect(kept.join() === 'true,true,true,true,true,false', `browser defaults prevented for Space, the arrows, Z: ${kept.join()}`);
    });

    await check('an invalid course file shows the message overlay and ends the game', async () => {
      const context = await browser.createBrowserContext();
      const bad = await context.newPage();
      bad.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
      bad.on('pageerror', (e) => consoleErrors.push(String(e)));
      await bad.evaluateOnNewDocument(() => {
        window.quirvane = { beforeStart: [(FS) => {
          for (let n = 1; n <= 4; n++) FS.writeFile(`/game/crs0${n}.csd`, new Uint8Array([1, 0, 0, 0, 9, 0]));
        }] };
      });
      await bad.goto(url, { waitUntil: 'load' });
      await waitFor(bad, () => window.quirvane && window.quirvane.state === 'message');
      const shown = await bad.evaluate(() => ({
        visible: !document.getElementById('message').hidden,
        text: document.getElementById('message-text').textContent,
      }));
      expect(shown.visible, 'the overlay is not visible');
      const expected = native.invalidCourseMessage(o.native, work);
      expect(shown.text === expected, `the overlay says "${shown.text}", the game's message is "${expected}"`);
      await bad.click('#message-ok');
      await waitFor(bad, () => window.quirvane.state === 'ended');
      const end = await bad.evaluate(() => ({
        trace: window.quirvane.trace.slice(), status: document.getElementById('status-text').textContent,
        statusShown: !document.getElementById('status').hidden,
      }));
      expect(end.trace.some((t) => / unload$/.test(t)), 'the game did not unload: ' + end.trace.join(' | '));
      expect(end.statusShown && /ended/.test(end.status), `the page says "${end.status}"`);
      await context.close();
    });

    await check('no console error on any page', async () => {
      expect(consoleErrors.length === 0, consoleErrors.join('\n'));
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }

  const passed = results.filter((r) => r.ok).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exit(passed === results.length ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

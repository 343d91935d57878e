// What the native headless runner does on the same game directory, worked out at test time (the courses
// and their finish frames change with the game): the title and menu pictures, a race on course 1 with
// the pedal held (finish, record files, device commands) and the invalid-course message.
'use strict';

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const kTitleFrame = 20;     // a title frame to compare
const kMenuShotAfter = 60;  // the menu picture compared, this many frames after the menu's entry
const kTitlePress = 30;     // the native runs press the start key on the title at this frame
// Enough frames for the title, the menu and the longest race (its clock stops at 5999) with its ending.
const kRaceFrames = 7000;

// A fresh copy of the game directory, as the browser build packages it: no executable, no records,
// no settings.
function gameCopy(build, work, name) {
  const from = path.join(build, 'game');
  const to = path.join(work, name);
  fs.rmSync(to, { recursive: true, force: true });
  fs.cpSync(from, to, {
    recursive: true,
    filter: (src) => {
      const base = path.basename(src);
      return !/^quirvane(\.exe)?$/.test(base) && !/^sdt\.dat/.test(base) && !/^hsr.*\.rpl$/.test(base);
    },
  });
  return to;
}

function runHeadless(build, dir, args, keys) {
  const keyFile = path.join(dir, '..', path.basename(dir) + '.keys');
  fs.writeFileSync(keyFile, keys);
  const log = path.join(dir, '..', path.basename(dir) + '.log');
  execFileSync(path.join(build, 'quirvane-headless'), ['--dir', dir, '--keys', keyFile, '--log', log, ...args],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  return fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.length);
}

// A 24-bit BMP as written by the runner's --shot: rows bottom-up (or top-down), padded to 4 bytes.
function readBmp(file) {
  const b = fs.readFileSync(file);
  if (b.toString('latin1', 0, 2) !== 'BM') throw new Error(`${file} is not a BMP`);
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), rawHeight = b.readInt32LE(22), bits = b.readUInt16LE(28);
  if (bits !== 24) throw new Error(`${file} has ${bits} bits per pixel`);
  const height = Math.abs(rawHeight), stride = Math.ceil(width * 3 / 4) * 4;
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    const row = offset + (rawHeight > 0 ? height - 1 - y : y) * stride;
    for (let x = 0; x < width; x++) {
      rgb[3 * (y * width + x)] = b[row + 3 * x + 2];
      rgb[3 * (y * width + x) + 1] = b[row + 3 * x + 1];
      rgb[3 * (y * width + x) + 2] = b[row + 3 * x];
    }
  }
  return { width, height, rgb };
}

// "FRAME mci play Engine notify from 4615" -> "play Engine from 4615"; effects as "effect FILE".
function soundWords(line) {
  const w = line.split(' ');
  if (w[1] === 'sound') return 'effect ' + w.slice(2).join(' ');
  if (w[1] !== 'mci') return null;
  const c = w.slice(2).filter((x) => x.toLowerCase() !== 'notify');
  if (c[0] === 'play') return `play ${c[1]} from ${c[3]}`;
  if (c[0] === 'stop' || c[0] === 'close') return `${c[0]} ${c[1]}`;
  if (c[0] === 'open') return `open ${c[3]}`;
  return null;
}

// How many frames after the start key's frame on the title the menu's entry steps run (they silence
// the engine), measured once.
let menuEntryDelay = null;
function kMenuEntryDelay(build, work) {
  if (menuEntryDelay !== null) return menuEntryDelay;
  const dir = gameCopy(build, work, 'native-menu-probe');
  const probe = runHeadless(build, dir, ['--frames', String(kTitlePress + 200)], `${kTitlePress} Z\n${kTitlePress + 2} -\n`);
  const entry = probe.find((l) => / mci stop Engine$/.test(l));
  if (!entry) throw new Error('the native title did not reach the menu');
  menuEntryDelay = +entry.split(' ')[0] - kTitlePress;
  return menuEntryDelay;
}

function reference(build, work) {
  const ref = {};
  const titleDir = gameCopy(build, work, 'native-title');
  const titleShot = path.join(work, 'native-title.bmp');
  runHeadless(build, titleDir, ['--frames', String(kTitleFrame + 2), '--shot', `${kTitleFrame}:${titleShot}`], '');
  ref.title = readBmp(titleShot);

  // The race as the page plays it: Z tapped on the title, then held from the menu on.
  const raceDir = gameCopy(build, work, 'native-race');
  const hold = kTitlePress + kMenuEntryDelay(build, work) + kMenuShotAfter + 5;
  const log = runHeadless(build, raceDir, ['--frames', String(kRaceFrames)],
                          `${kTitlePress} Z\n${kTitlePress + 2} -\n${hold} Z\n`);
  const frameOf = (re) => {
    const line = log.find((l) => re.test(l));
    if (!line) throw new Error(`the native race log has no line like ${re}`);
    return +line.split(' ')[0];
  };
  const finish = log.find((l) => / finish 0 /.test(l));
  if (!finish) throw new Error('the native race never finished');
  ref.finishTime = +finish.split(' ')[3];
  ref.finishFrame = +finish.split(' ')[0];
  ref.raceStartFrame = frameOf(/ mci play BGM1 /);
  const exit = frameOf(/ exit /);
  ref.raceSounds = [];
  for (const line of log) {
    const frame = +line.split(' ')[0];
    if (frame < ref.raceStartFrame || frame > exit) continue;
    const words = soundWords(line);
    if (!words || words.startsWith('open ')) continue;
    // The race set-up's play of the music opens the race; what the menu sent before it in that frame
    // is not compared.
    if (frame === ref.raceStartFrame && ref.raceSounds.length === 0 && !/^play BGM1 /.test(words)) continue;
    ref.raceSounds.push(`${frame - ref.raceStartFrame} ${words}`);
  }
  ref.records = {};
  for (const file of ['gst/hsr011.rpl', 'gst/hsr012.rpl']) ref.records[file] = new Uint8Array(fs.readFileSync(path.join(raceDir, file)));
  return ref;
}

// The native menu picture at frame shown, with the menu entered at frame entered (as the page's was):
// one run finds how many frames the start key takes to reach the menu, the second presses it so the
// menu is entered at the same frame.
function menuShot(build, work, ref, entered, shown) {
  const at = entered - kMenuEntryDelay(build, work);
  if (at <= 0) throw new Error(`the page entered the menu at frame ${entered}, earlier than the game can`);
  const dir = gameCopy(build, work, 'native-menu');
  const shot = path.join(work, 'native-menu.bmp');
  runHeadless(build, dir, ['--frames', String(shown + 2), '--shot', `${shown}:${shot}`], `${at} Z\n${at + 2} -\n`);
  return readBmp(shot);
}

// The length in seconds of a PCM wave file of the game directory (its data chunk over its frame size).
function waveSeconds(build, file) {
  const b = fs.readFileSync(path.join(build, 'game', file));
  let pos = 12, rate = 0, align = 0;
  while (pos + 8 <= b.length) {
    const id = b.toString('latin1', pos, pos + 4), size = b.readUInt32LE(pos + 4);
    if (id === 'fmt ') {
      rate = b.readUInt32LE(pos + 12);
      align = b.readUInt16LE(pos + 20);
    } else if (id === 'data') {
      return Math.floor(Math.min(size, b.length - pos - 8) / align) / rate;
    }
    pos += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

function invalidCourseMessage(build, work) {
  const dir = gameCopy(build, work, 'native-bad-course');
  for (let n = 1; n <= 4; n++) fs.writeFileSync(path.join(dir, `crs0${n}.csd`), Buffer.from([1, 0, 0, 0, 9, 0]));
  const log = runHeadless(build, dir, ['--frames', '100'], '');
  const line = log.find((l) => / msgbox /.test(l));
  if (!line) throw new Error('the native game showed no message for the invalid course');
  return line.slice(line.indexOf(' msgbox ') + 8);
}

module.exports = { kTitleFrame, kMenuShotAfter, reference, menuShot, invalidCourseMessage, waveSeconds };

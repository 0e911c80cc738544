#!/usr/bin/env node
// Generates the UTF-8 state tables of src/util/utf8/internal/ from Unicode 7.0 data.
//
// Data source: the npm package unicode-7.0.0 (version 0.7.5), which carries the Unicode 7.0.0
// Character Database as JavaScript arrays: General_Category/{Uppercase,Titlecase,Lowercase}_Letter
// for the letter-case properties and Case_Folding/{C,F} for the case folding. Nothing else is read;
// validity and interchange validity follow from the UTF-8 definition and the noncharacter list.
//
//   tools/regen_utf8_state_tables.sh            # installs the package, then runs this script
//   node tools/gen_utf8_state_tables.js --data <dir of unicode-7.0.0> --out src/util/utf8/internal
//
// The output depends on the data alone: a rerun writes byte-identical files.
//
// Every table has 256-entry rows (row_shift 8), so each row answers for every byte value and a
// walk over bytes that are not UTF-8 always meets a defined entry (240, illegal structure) rather
// than a neighbouring row's data. Row 0 is the start state. Scan tables have a second boundary
// state (row "again"): a character of two or more bytes that passes leads there, and in it a byte
// of the fast range exits with 253 so that the caller's word-at-a-time path takes over again.

'use strict';

const fs = require('fs');
const path = require('path');

const EXIT_ILLEGAL = 240;
const EXIT_REJECT = 242;
const EXIT_REPLACE1 = 243;
const EXIT_REPLACE2 = 244;
const EXIT_REPLACE3 = 245;
const EXIT_REPLACE21 = 246;
const EXIT_REPLACE31 = 247;
const EXIT_REPLACE32 = 248;
const EXIT_REMAP = 249;
const EXIT_REMAP2 = 250;
const EXIT_REPLACE_ASCII = 251;
const EXIT_DO_AGAIN = 253;
const MAX_STATE = 239;

function parseArgs(argv) {
  const args = {};
  for (let i = 2; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) usage();
    args[argv[i].slice(2)] = argv[i + 1];
  }
  if (!args.data || !args.out) usage();
  return args;
}

function usage() {
  process.stderr.write('usage: gen_utf8_state_tables.js --data <unicode-7.0.0 dir> --out <dir>\n');
  process.exit(2);
}

function encodeUtf8(cp) {
  if (cp < 0x80) return [cp];
  if (cp < 0x800) return [0xC0 | (cp >> 6), 0x80 | (cp & 0x3F)];
  if (cp < 0x10000) {
    return [0xE0 | (cp >> 12), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)];
  }
  return [0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F), 0x80 | ((cp >> 6) & 0x3F),
    0x80 | (cp & 0x3F)];
}

// Shortest-form UTF-8 by lead byte: the allowed range of the second byte and the number of
// continuation bytes. Surrogates (ED A0-BF) are included; each table decides what they do.
function leadForm(b) {
  if (b >= 0xC2 && b <= 0xDF) return { lo: 0x80, hi: 0xBF, more: 1, base: (b & 0x1F) << 6 };
  if (b === 0xE0) return { lo: 0xA0, hi: 0xBF, more: 2, base: 0 };
  if (b >= 0xE1 && b <= 0xEF) return { lo: 0x80, hi: 0xBF, more: 2, base: (b & 0x0F) << 12 };
  if (b === 0xF0) return { lo: 0x90, hi: 0xBF, more: 3, base: 0 };
  if (b >= 0xF1 && b <= 0xF3) return { lo: 0x80, hi: 0xBF, more: 3, base: (b & 0x07) << 18 };
  if (b === 0xF4) return { lo: 0x80, hi: 0x8F, more: 3, base: 4 << 18 };
  return null;
}

// A state is a row of 256 cells. A cell is {next: state} or {exit: code, data: [row+1, row+2,
// row+3 bytes]} or, in lookup tables, {value: 0 or 1}. States are deduplicated by content.
class Automaton {
  constructor() {
    this.states = [];
    this.byKey = new Map();
  }

  add(cells) {
    const key = cells.map(cellKey).join(',');
    const found = this.byKey.get(key);
    if (found !== undefined) return found;
    const state = { id: this.states.length, cells };
    this.states.push(state);
    this.byKey.set(key, state);
    return state;
  }
}

function cellKey(c) {
  if (c.next) return 's' + c.next.id;
  if (c.value !== undefined) return 'v' + c.value;
  return 'e' + c.exit + (c.data ? ':' + c.data.join('.') : '');
}

const ILLEGAL = { exit: EXIT_ILLEGAL };

// Builds the states below a prefix. `finalCell(cp)` gives the cell of the last byte of the
// character cp; `filler` is the cell for bytes that cannot follow the prefix.
// `collapse(state)`, when given, may stand a cell in for a whole child state.
function buildBelow(auto, base, more, lo, hi, finalCell, filler, collapse) {
  const cells = new Array(256).fill(filler);
  const shift = 6 * (more - 1);
  for (let b = lo; b <= hi; b++) {
    const cp = base | ((b & 0x3F) << shift);
    if (more === 1) {
      cells[b] = finalCell(cp);
    } else {
      const child = buildBelow(auto, cp, more - 1, 0x80, 0xBF, finalCell, filler, collapse);
      cells[b] = (collapse && collapse(child)) || { next: child };
    }
  }
  return auto.add(cells);
}

// Lays the states out: boundary states first (with their data rows), then the rest in order of
// creation. Returns the entries and the start block size in entries.
function layout(auto, boundary) {
  const dataRows = (s) => Math.max(0, ...s.cells.map((c) => (c.data ? c.data.length : 0)));
  const order = boundary.concat(auto.states.filter((s) => !boundary.includes(s)));
  let row = 0;
  let startBlock = 0;
  for (const s of order) {
    s.row = row;
    row += 1 + dataRows(s);
    if (boundary.includes(s)) startBlock = row * 256;
  }
  for (const s of order) {
    for (const c of s.cells) {
      if (c.next && c.next.row > MAX_STATE) throw new Error('too many rows for one-byte entries');
    }
  }
  const entries = new Uint8Array(row * 256);
  for (const s of order) {
    s.cells.forEach((c, b) => {
      const at = s.row * 256 + b;
      if (c.next) entries[at] = c.next.row;
      else if (c.value !== undefined) entries[at] = c.value;
      else {
        entries[at] = c.exit;
        (c.data || []).forEach((d, k) => { entries[at + 256 * (k + 1)] = d; });
      }
    });
  }
  return { entries, rows: row, startBlock };
}

// Fast range [lo, hi) as the two words of the table record (see Utf8StateTableScan).
function fastWords(lo, hi) {
  const rep = (b) => ((b * 0x01010101) >>> 0);
  return { low: rep(lo), high: rep(0x80 - hi) };
}

// A scan table: `accepts(cp)` for every code point including surrogates; bytes that are not
// shortest-form UTF-8 exit with 240, characters not accepted with 242.
function buildScanTable(accepts, fastLo, fastHi) {
  const auto = new Automaton();
  const hasAgain = fastHi > fastLo;
  // Placeholders so that the boundary states have the first ids.
  const start = { id: -1, cells: [] };
  const again = { id: -2, cells: [] };
  const after = hasAgain ? again : start;
  const finalCell = (cp) => (accepts(cp) ? { next: after } : { exit: EXIT_REJECT });
  const leadCells = new Array(256).fill(ILLEGAL);
  for (let b = 0; b < 0x80; b++) leadCells[b] = accepts(b) ? { next: start } : { exit: EXIT_REJECT };
  for (let b = 0x80; b < 0x100; b++) {
    const f = leadForm(b);
    if (f) leadCells[b] = { next: buildBelow(auto, f.base, f.more, f.lo, f.hi, finalCell, ILLEGAL) };
  }
  start.cells = leadCells;
  auto.states.unshift(start);
  const boundary = [start];
  if (hasAgain) {
    again.cells = leadCells.map((c, b) => (b >= fastLo && b < fastHi ? { exit: EXIT_DO_AGAIN } : c));
    auto.states.splice(1, 0, again);
    boundary.push(again);
  }
  const { entries, startBlock } = layout(auto, boundary);
  const fastExit = new Uint8Array(256);
  for (let b = 0; b < 256; b++) fastExit[b] = entries[b] === start.row ? 0 : 1;
  const fw = hasAgain ? fastWords(fastLo, fastHi) : fastWords(0x7F, 0x7F);
  return {
    startState: 0, startBlock, entries, maxExpansion: 0, fastLow: fw.low, fastHigh: fw.high,
    fastExit, remapEntries: null, remapBytes: null,
  };
}

// A lookup table: the entry reached by the last byte of a character is 1 when it has the
// property. Every entry is a valid row number, so even malformed bytes stay inside the table.
function buildLookupTable(has) {
  const auto = new Automaton();
  const start = { id: -1, cells: [] };
  const zero = { value: 0 };
  const finalCell = (cp) => ({ value: has(cp) ? 1 : 0 });
  const leadCells = new Array(256).fill(zero);
  for (let b = 0; b < 0x80; b++) leadCells[b] = finalCell(b);
  for (let b = 0x80; b < 0x100; b++) {
    const f = leadForm(b);
    if (!f) continue;
    // Below a prefix whose characters all lack the property the walk reads on in the start row,
    // whose continuation-byte entries are 0.
    const collapse = (s) => (allZero(s) ? zero : null);
    const s = buildBelow(auto, f.base, f.more, f.lo, f.hi, finalCell, zero, collapse);
    leadCells[b] = collapse(s) || { next: s };
  }
  start.cells = leadCells;
  // Drop states no longer named by anyone.
  const used = new Set();
  const mark = (s) => {
    if (used.has(s)) return;
    used.add(s);
    s.cells.forEach((c) => { if (c.next) mark(c.next); });
  };
  mark(start);
  auto.states = [start].concat(auto.states.filter((s) => used.has(s) && s !== start));
  const { entries, startBlock } = layout(auto, [start]);
  return {
    startState: 0, startBlock, entries, maxExpansion: 0, fastLow: 0, fastHigh: 0,
    fastExit: null, remapEntries: null, remapBytes: null,
  };
}

function allZero(s) {
  return s.cells.every((c) => (c.next ? allZero(c.next) : c.value === 0));
}

// The case-folding replacement table. `fold` maps a code point to its folded code points.
function buildCaseFoldTable(fold) {
  const auto = new Automaton();
  const start = { id: -1, cells: [] };
  const again = { id: -2, cells: [] };
  const remap = { entries: [], bytes: [], byText: new Map(), byEntry: new Map() };
  let longest = 0;

  const remapIndex = (drop, add) => {
    const text = add.join(',');
    let offset = remap.byText.get(text);
    if (offset === undefined) {
      offset = remap.bytes.length;
      remap.bytes.push(...add);
      remap.byText.set(text, offset);
    }
    const key = drop + ':' + text;
    let index = remap.byEntry.get(key);
    if (index === undefined) {
      index = remap.entries.length;
      remap.entries.push([drop, add.length, offset & 0xFF, offset >> 8]);
      remap.byEntry.set(key, index);
    }
    return index;
  };

  const replaceCell = (src, dst) => {
    const L = src.length;
    const M = dst.length;
    if (M === L) {
      let j = 0;
      while (src[j] === dst[j]) j++;
      const k = L - j;
      if (k <= 3) {
        // Entries one, two, three rows further hold the last, second-last, third-last bytes.
        const data = [];
        for (let i = 0; i < k; i++) data.push(dst[L - 1 - i]);
        return { exit: [0, EXIT_REPLACE1, EXIT_REPLACE2, EXIT_REPLACE3][k], data };
      }
    }
    if (L === 2 && M === 1) return { exit: EXIT_REPLACE21, data: [dst[0]] };
    if (L === 3 && M === 1) return { exit: EXIT_REPLACE31, data: [dst[0]] };
    if (L === 3 && M === 2) return { exit: EXIT_REPLACE32, data: [dst[1], dst[0]] };
    const index = remapIndex(L, dst);
    if (index < 256) return { exit: EXIT_REMAP, data: [index] };
    return { exit: EXIT_REMAP2, data: [index & 0xFF, index >> 8] };
  };

  const finalCell = (cp) => {
    if (cp >= 0xD800 && cp <= 0xDFFF) return ILLEGAL;
    const to = fold.get(cp);
    if (!to) return { next: again };
    longest = Math.max(longest, to.length);
    return replaceCell(encodeUtf8(cp), [].concat(...to.map(encodeUtf8)));
  };

  const leadCells = new Array(256).fill(ILLEGAL);
  for (let b = 0; b < 0x80; b++) {
    const to = fold.get(b);
    leadCells[b] = to ? { exit: EXIT_REPLACE_ASCII, data: [to[0]] } : { next: again };
  }
  for (let b = 0x80; b < 0x100; b++) {
    const f = leadForm(b);
    if (f) leadCells[b] = { next: buildBelow(auto, f.base, f.more, f.lo, f.hi, finalCell, ILLEGAL) };
  }
  start.cells = leadCells;
  // After a character the walk has copied, ASCII goes back to the caller's ASCII step.
  again.cells = leadCells.map((c, b) => (b < 0x80 ? { exit: EXIT_DO_AGAIN } : c));
  auto.states.unshift(start, again);
  const { entries, startBlock } = layout(auto, [start, again]);
  const fastExit = new Uint8Array(256);
  for (let b = 0; b < 256; b++) fastExit[b] = entries[b] === start.row ? 0 : 1;
  return {
    startState: 0, startBlock, entries, maxExpansion: 4 * longest, fastLow: 0, fastHigh: 0,
    fastExit, remapEntries: Uint8Array.from([].concat(...remap.entries)),
    remapBytes: Uint8Array.from(remap.bytes.concat([0])),
  };
}

function isInterchangeValid(cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp < 0x20) return cp === 0x09 || cp === 0x0A || cp === 0x0C || cp === 0x0D;
  if (cp >= 0x7F && cp <= 0x9F) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  if ((cp & 0xFFFE) === 0xFFFE) return false;
  return true;
}

function hex(v, width) {
  return '0x' + v.toString(16).toUpperCase().padStart(width, '0');
}

function byteArray(name, bytes, rowLabel) {
  const lines = [`static const uint8_t ${name}[${bytes.length}] = {`];
  for (let i = 0; i < bytes.length; i += 16) {
    if (rowLabel && i % 256 === 0) lines.push(`  // row ${i / 256}`);
    const chunk = Array.from(bytes.slice(i, i + 16), (b) => hex(b, 2));
    lines.push('  ' + chunk.join(', ') + ',');
  }
  lines.push('};');
  return lines.join('\n');
}

function emitTable(cname, prefix, t, comment) {
  const parts = [`// ${comment}`];
  parts.push(byteArray(`${prefix}_entries`, t.entries, true));
  if (t.remapEntries) parts.push(byteArray(`${prefix}_remap_entries`, t.remapEntries, false));
  if (t.remapBytes) parts.push(byteArray(`${prefix}_remap_bytes`, t.remapBytes, false));
  if (t.fastExit) parts.push(byteArray(`${prefix}_fast_exit`, t.fastExit, false));
  const ptr = (have, n) => (have ? n : 'nullptr');
  parts.push([
    `const Utf8StateTable ${cname} = {`,
    `    ${t.startState},  // start_state`,
    `    ${t.startBlock},  // start_block_size`,
    `    ${t.entries.length},  // table_size`,
    `    ${t.maxExpansion},  // max_expansion`,
    '    8,  // row_shift',
    '    1,  // entry_width',
    `    ${hex(t.fastLow, 8)},  // fast_low`,
    `    ${hex(t.fastHigh, 8)},  // fast_high`,
    `    ${prefix}_entries,`,
    `    ${ptr(t.remapEntries, prefix + '_remap_entries')},`,
    `    ${ptr(t.remapBytes, prefix + '_remap_bytes')},`,
    `    ${ptr(t.fastExit, prefix + '_fast_exit')},`,
    '};',
  ].join('\n'));
  return parts.join('\n\n');
}

function emitFile(outDir, name, what, tables) {
  const text = [
    `// Generated by tools/gen_utf8_state_tables.js from the npm package unicode-7.0.0 0.7.5:`,
    `// ${what}.`,
    '// Do not edit; rerun tools/regen_utf8_state_tables.sh instead.',
    '',
    '#include <cstdint>',
    '',
    '#include "util/utf8/internal/utf8_tables.h"',
    '',
    tables.join('\n\n'),
    '',
  ].join('\n');
  fs.writeFileSync(path.join(outDir, name), text);
}

function main() {
  const args = parseArgs(process.argv);
  const data = path.resolve(args.data);
  const pkg = JSON.parse(fs.readFileSync(path.join(data, 'package.json'), 'utf8'));
  if (pkg.name !== 'unicode-7.0.0' || pkg.version !== '0.7.5') {
    throw new Error(`${data} is not the unicode-7.0.0 package, version 0.7.5`);
  }
  const load = (rel) => require(path.join(data, rel, 'code-points.js'));
  const category = (name) => new Set(load(path.join('General_Category', name)));

  const fold = new Map();
  for (const [from, to] of load('Case_Folding/C')) fold.set(from, [to]);
  for (const [from, to] of load('Case_Folding/F')) fold.set(from, to);

  const structural = (cp) => cp < 0xD800 || cp > 0xDFFF;
  emitFile(args.out, 'utf8_validity_tables.cc', 'UTF-8 structure and noncharacters', [
    emitTable('kUtf8StructurallyValidTable', 'structurally_valid',
      buildScanTable(structural, 0x20, 0x80),
      'Passes every shortest-form encoding of a Unicode scalar value; surrogates exit 242.'),
    emitTable('kUtf8InterchangeValidTable', 'interchange_valid',
      buildScanTable(isInterchangeValid, 0x20, 0x7F),
      'As structural validity, and rejects (242) control characters other than TAB, LF, FF\n' +
      '// and CR, U+007F-U+009F, U+FDD0-U+FDEF and the last two code points of every plane.'),
  ]);

  emitFile(args.out, 'utf8_casefold_table.cc', 'Case_Folding C and F', [
    emitTable('kUtf8CaseFoldTable', 'case_fold', buildCaseFoldTable(fold),
      'Full case folding: the C and F mappings of Unicode 7.0, without the Turkic T mappings.'),
  ]);

  const props = [
    ['Upper', 'Uppercase_Letter', 'Lu', 0x41, 0x5B],
    ['Title', 'Titlecase_Letter', 'Lt', 0, 0],
    ['Lower', 'Lowercase_Letter', 'Ll', 0x61, 0x7B],
  ];
  const tables = [];
  for (const [cls, gc, abbr, lo, hi] of props) {
    const set = category(gc);
    tables.push(emitTable(`k${cls}LookupTable`, `${cls.toLowerCase()}_lookup`,
      buildLookupTable((cp) => set.has(cp)),
      `General Category ${abbr} (${set.size} code points): 1 after the last byte of a member.`));
    tables.push(emitTable(`k${cls}SpanTable`, `${cls.toLowerCase()}_span`,
      buildScanTable((cp) => set.has(cp), lo, hi),
      `General Category ${abbr}: passes members, rejects (242) every other character.`));
  }
  emitFile(args.out, 'unicode_property_tables.cc', 'General_Category Lu, Lt and Ll', tables);
}

main();

// Prints, for each DWG file given, the number of model- and paper-space entities of each
// kind as an independent reader sees them: one "file<TAB>KIND<TAB>count" line each.
// A file the reader reports an error code for gets a "file<TAB>!error<TAB>code" line.
// Exits with 77 when the reader's package is not installed (run `npm install` here).
import { readFileSync } from 'node:fs';

// The reader reports error codes as warnings; they are kept for the file being read.
let readErrors = [];
console.warn = (...args) => {
  const m = /error code: (\d+)/.exec(args.join(' '));
  if (m) readErrors.push(Number(m[1]));
  else process.stderr.write(args.join(' ') + '\n');
};

let LibreDwg, Dwg_File_Type;
try {
  ({ LibreDwg, Dwg_File_Type } = await import('@mlightcad/libredwg-web'));
} catch {
  process.stderr.write('dwg_oracle: @mlightcad/libredwg-web is not installed\n');
  process.exit(77);
}

for (const file of process.argv.slice(2)) {
  // A fresh instance per file: a file the reader chokes on can leave its memory unusable.
  const lib = await LibreDwg.create();
  readErrors = [];
  const dwg = lib.dwg_read_data(readFileSync(file), Dwg_File_Type.DWG);
  for (const code of readErrors) console.log(`${file}\t!error\t${code}`);
  if (!dwg) {
    console.log(`${file}\tERROR\t1`);
    continue;
  }
  const db = lib.convert(dwg);
  const counts = new Map();
  for (const e of db.entities) counts.set(e.type, (counts.get(e.type) ?? 0) + 1);
  for (const [kind, n] of [...counts].sort()) console.log(`${file}\t${kind}\t${n}`);
  lib.dwg_free(dwg);
}

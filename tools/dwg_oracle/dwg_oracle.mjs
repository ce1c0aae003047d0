// Prints, for each DWG file given, the number of model- and paper-space entities of each
// kind as an independent reader sees them: one "file<TAB>KIND<TAB>count" line each.
// Exits with 77 when the reader's package is not installed (run `npm install` here).
import { readFileSync } from 'node:fs';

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
  const dwg = lib.dwg_read_data(readFileSync(file), Dwg_File_Type.DWG);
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

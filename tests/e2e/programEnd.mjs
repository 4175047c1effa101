// What the suite says when the program itself ends under a check: without it the check reads as
// a driver error ("invalid session id"), every later one fails the same way, and the program's
// own panic record goes with the temporary home at the end of the run.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

// The panic records of the program's day files under `home` (its QUILLARET_HOME's parent).
export function panicRecords(home) {
  const folder = path.join(home, 'quillaret', 'ui-state', 'logs');
  let names = [];
  try {
    names = readdirSync(folder).filter((name) => name.endsWith('.log')).sort();
  } catch {
    return [];
  }
  const records = [];
  for (const name of names) {
    try {
      for (const line of readFileSync(path.join(folder, name), 'utf8').split('\n')) {
        if (line.includes('"kind":"panic"')) records.push(line);
      }
    } catch {
      // being written or gone: what the other files hold still counts
    }
  }
  return records;
}

// The lines that tell how the program `pid` ended, for the log of the check it ended under: its
// panic records and its fatal-signal lines on standard error.
export function programEndReport({ pid, check, home, output }) {
  const lines = [`  the program (pid ${pid}) ended during "${check}"; the checks after it run without it`];
  for (const record of panicRecords(home)) lines.push(`  panic record: ${record}`);
  for (const line of output.split('\n')) {
    if (line.includes('fatal signal') || line.includes('terminate called')) lines.push(`  program output: ${line}`);
  }
  return lines;
}

// The request log as the requests tab shows it: the stretches between restarts.

export interface RequestEntry {
  seq: number;
  path: string;
  text: string;
  at: string;
}

export interface Stretch {
  entries: RequestEntry[];
  live: boolean;
}

/** The entries split at the cuts (clamped, sorted, duplicates dropped); empty stretches left out. */
export function stretches(entries: readonly RequestEntry[], cuts: readonly number[]): Stretch[] {
  const n = entries.length;
  const inner = [...new Set(cuts.map((cut) => Math.min(Math.max(cut, 0), n)))].sort((a, b) => a - b);
  const bounds = [0, ...inner, n];
  const out: Stretch[] = [];
  for (let i = 0; i + 1 < bounds.length; i += 1) {
    const slice = entries.slice(bounds[i], bounds[i + 1]);
    if (slice.length > 0) out.push({ entries: slice, live: i + 2 === bounds.length });
  }
  return out;
}

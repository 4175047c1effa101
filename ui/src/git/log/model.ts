// The lane layout of the commit log, lane colours and commit ages.
import type { CSSProperties } from 'react';
import type { Commit } from '../api';

export const LANE_WIDTH = 12;
export const ROW_HEIGHT = 24;
export const DOT_RADIUS = 3.5;
export const RING_RADIUS = 5.5;
/** Characters of a commit id shown in the detail card. */
export const SHORT_SHA = 12;

/** A lane passing a row beside its commit, from its place above the row to its place below. */
export interface LaneLine {
  from: number;
  to: number;
  colorKey: string;
}

export interface LaneFork {
  to: number;
  colorKey: string;
}

export interface LayoutRow {
  sha: string;
  lane: number;
  colorKey: string;
  /** The lane waited for this commit, so its line comes down into the dot. */
  incoming: boolean;
  /** The lane goes on below the dot toward the first parent. */
  outgoing: boolean;
  through: LaneLine[];
  forks: LaneFork[];
  lanes: number;
}

interface Lane {
  expects: string;
  colorKey: string;
}

/**
 * One pass over a page of commits, newest first. A lane waits for the next commit of its line;
 * a line that would wait for a commit another lane already waits for merges into that lane, so
 * no two lanes ever wait for the same commit. Parents outside the page keep their lanes open.
 * Each row is drawn from the lanes above it and below it, so that the lines of consecutive rows
 * meet: a lane that closes moves the lanes right of it one place left within its row.
 */
export function laneLayout(commits: readonly Commit[]): LayoutRow[] {
  const lanes: Lane[] = [];
  const waitingFor = (sha: string) => lanes.findIndex((lane) => lane.expects === sha);
  return commits.map((commit) => {
    const above = [...lanes];
    let lane = waitingFor(commit.sha);
    const incoming = lane >= 0;
    if (!incoming) {
      lanes.push({ expects: commit.sha, colorKey: commit.refs[0] ?? commit.sha });
      lane = lanes.length - 1;
    }
    const current = lanes[lane] as Lane;
    const colorKey = current.colorKey;
    const widthBefore = lanes.length;
    const forks: LaneFork[] = [];

    const [first, ...others] = commit.parents;
    if (first === undefined) {
      lanes.splice(lane, 1);
    } else if (lanes.some((other, index) => index !== lane && other.expects === first)) {
      lanes.splice(lane, 1);
      forks.push({ to: waitingFor(first), colorKey });
    } else {
      current.expects = first;
    }

    for (const parent of others) {
      const at = waitingFor(parent);
      if (at >= 0) {
        forks.push({ to: at, colorKey: (lanes[at] as Lane).colorKey });
      } else {
        lanes.push({ expects: parent, colorKey: parent });
        forks.push({ to: lanes.length - 1, colorKey: parent });
      }
    }

    // Lanes opened in this row start at the dot (forks); only the ones from above pass it.
    const through = above
      .filter((open) => open !== current)
      .map((open) => ({ from: above.indexOf(open), to: lanes.indexOf(open), colorKey: open.colorKey }));
    return {
      sha: commit.sha,
      lane,
      colorKey,
      incoming,
      outgoing: lanes.includes(current),
      through,
      forks,
      lanes: Math.max(widthBefore, lanes.length, lane + 1),
    };
  });
}

/**
 * The page in an order where every commit comes after its children on the page. git log lists
 * commits by date, and commits made within the same second (a commit and the merge that takes
 * it) can come parent first; the lanes then wait for a commit that has already passed. A commit
 * waits only for its children on the page, and among the commits free to come next the one git
 * listed first comes first, so a page already in order comes back unchanged (the same array).
 */
export function childrenFirst<T extends Pick<Commit, 'sha' | 'parents'>>(commits: readonly T[]): readonly T[] {
  const indexOf = new Map<string, number>();
  commits.forEach((commit, index) => {
    if (!indexOf.has(commit.sha)) indexOf.set(commit.sha, index);
  });
  // For each commit, the page positions of its parents (each once), and how many children on
  // the page it still waits for. A repeated sha stands alone: it neither waits nor is waited for.
  const parentsAt = commits.map((commit, index) => {
    if (indexOf.get(commit.sha) !== index) return [];
    const found = new Set<number>();
    for (const parent of commit.parents) {
      const at = indexOf.get(parent);
      if (at !== undefined && at !== index) found.add(at);
    }
    return [...found];
  });
  const children = new Array<number>(commits.length).fill(0);
  for (const parents of parentsAt) for (const at of parents) children[at] = (children[at] ?? 0) + 1;

  // A min-heap of the positions free to come next; ascending positions already form one.
  const free = commits.map((_, index) => index).filter((index) => children[index] === 0);
  const push = (value: number) => {
    let at = free.push(value) - 1;
    while (at > 0) {
      const up = (at - 1) >> 1;
      if ((free[up] as number) <= value) break;
      free[at] = free[up] as number;
      at = up;
    }
    free[at] = value;
  };
  const pop = (): number => {
    const top = free[0] as number;
    const last = free.pop() as number;
    if (free.length > 0) {
      let at = 0;
      for (;;) {
        const left = 2 * at + 1;
        if (left >= free.length) break;
        const right = left + 1;
        const child = right < free.length && (free[right] as number) < (free[left] as number) ? right : left;
        if ((free[child] as number) >= last) break;
        free[at] = free[child] as number;
        at = child;
      }
      free[at] = last;
    }
    return top;
  };

  const order: number[] = [];
  const placed = new Array<boolean>(commits.length).fill(false);
  while (free.length > 0) {
    const next = pop();
    order.push(next);
    placed[next] = true;
    for (const at of parentsAt[next] ?? []) {
      children[at] = (children[at] ?? 0) - 1;
      if (children[at] === 0) push(at);
    }
  }
  // A cycle cannot come from git; should a page hold one, its commits keep git's order at the end.
  commits.forEach((_, index) => {
    if (!placed[index]) order.push(index);
  });
  if (order.every((at, index) => at === index)) return commits;
  return order.map((at) => commits[at] as T);
}

/** The centre of a lane, in pixels from the left of the graph. */
export function laneX(lane: number): number {
  return LANE_WIDTH * lane + LANE_WIDTH / 2;
}

/** djb2 over UTF-16 code units, wrapped to 32 bits, as a hue of 0 to 359. */
export function hueOf(text: string): number {
  let value = 5381;
  for (let index = 0; index < text.length; index += 1) {
    value = (value * 33 + text.charCodeAt(index)) | 0;
  }
  return ((value % 360) + 360) % 360;
}

export function hueStyle(text: string): CSSProperties {
  return { '--mq-git-graph-hue': hueOf(text) } as CSSProperties;
}

const MINUTE_MS = 60_000;

/** The age of a commit in short Spanish words; a date that does not parse is shown as it is. */
export function relativeWhen(date: string, now: number): string {
  const time = Date.parse(date);
  if (Number.isNaN(time)) return date;
  const minutes = Math.floor((now - time) / MINUTE_MS);
  if (minutes < 1) return 'ahora';
  if (minutes < 60) return `hace ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `hace ${hours} h`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `hace ${days} d`;
  return date.slice(0, 10);
}

export function shortSha(sha: string): string {
  return sha.slice(0, SHORT_SHA);
}

/** The subject, then a blank line and the body when there is one. */
export function commitMessage(commit: Commit): string {
  return commit.body === '' ? commit.summary : `${commit.summary}\n\n${commit.body}`;
}

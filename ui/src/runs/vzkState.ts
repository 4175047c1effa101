// What the state view of a chain-runner run derives from its record, for display only.
import { translate } from '../i18n/translate';

export interface VzkSpend {
  costUsd?: number;
  durationMs?: number;
  turns?: number;
}

export interface VzkFinding {
  blocking: boolean;
  severity?: string;
  criterion?: string;
  file?: string;
  line?: number;
  summary?: string;
}

export interface VzkNow {
  lastTool?: { name: string; hint?: string };
  lastText?: string;
  lastSubagent?: string;
  silentForMs?: number;
  noSignal: boolean;
}

export interface VzkPhase {
  dir: string;
  iteration: number;
  role: string;
  attempt: number;
  live: boolean;
  verdict?: string;
  spend?: VzkSpend;
  findings: VzkFinding[];
  now?: VzkNow;
}

export interface VzkLaunchPhase {
  phase: string;
  adapter?: string;
  adapterVersion?: string;
  model?: string;
  measuredModel?: string;
}

export interface VzkRunState {
  hasDossier: boolean;
  shape?: string;
  ceiling?: number;
  outcome?: string;
  phases: VzkPhase[];
  total?: VzkSpend;
  readAt: string;
  launch?: { profile?: string; phases: VzkLaunchPhase[] };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** 3,725,000 ms read 1h02m; 65,000 ms read 1m05s. */
export function formatDuration(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  if (h > 0) return translate('vzkState.hours', { h, m: pad(m) });
  return translate('vzkState.minutes', { m, s: pad(rest) });
}

export function formatSpend(spend: VzkSpend | undefined): string {
  if (!spend) return translate('vzkState.notDeclared');
  const parts: string[] = [];
  if (typeof spend.durationMs === 'number') parts.push(formatDuration(spend.durationMs));
  if (typeof spend.costUsd === 'number') parts.push(translate('vzkState.cost', { n: spend.costUsd.toFixed(2) }));
  if (typeof spend.turns === 'number') parts.push(translate('vzkState.turns', { n: spend.turns }));
  return parts.length > 0 ? parts.join(' · ') : translate('vzkState.notDeclared');
}

export const iterationText = (phase: Pick<VzkPhase, 'iteration' | 'attempt'>): string =>
  phase.attempt === 0
    ? translate('vzkState.iteration', { n: phase.iteration })
    : translate('vzkState.iterationRetry', { n: phase.iteration, r: phase.attempt });

export function phaseStateText(phase: Pick<VzkPhase, 'live' | 'verdict'>): string {
  if (phase.live) return translate('vzkState.inProgress');
  return phase.verdict ?? translate('vzkState.notDeclared');
}

/** Severity in brackets, criterion and file with its line: the parts present, one space apart. */
export function findingPlace(finding: VzkFinding): string {
  const parts: string[] = [];
  if (finding.severity !== undefined) parts.push(`[${finding.severity}]`);
  if (finding.criterion !== undefined) parts.push(finding.criterion);
  if (finding.file !== undefined) parts.push(finding.line !== undefined ? `${finding.file}:${finding.line}` : finding.file);
  return parts.join(' ');
}

/** The rows of a live phase's signals, in order, leaving out the empty ones. */
export function nowRows(now: VzkNow): [string, string][] {
  const tool = [now.lastTool?.name, now.lastTool?.hint].filter((part): part is string => typeof part === 'string' && part !== '').join('  ');
  let signal = '';
  if (now.noSignal) signal = translate('vzkState.noSignal');
  else if (typeof now.silentForMs === 'number') signal = translate('vzkState.lastSignal', { d: formatDuration(now.silentForMs) });
  const rows: [string, string][] = [
    [translate('vzkState.lastTool'), tool],
    [translate('vzkState.lastSubagent'), now.lastSubagent ?? ''],
    [translate('vzkState.says'), now.lastText ?? ''],
    [translate('vzkState.signal'), signal],
  ];
  return rows.filter(([, value]) => value !== '');
}

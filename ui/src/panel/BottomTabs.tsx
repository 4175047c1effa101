// The bottom panel's tab strip: output, log, the thread's terminal, publication, consoles, runs.
import { useRef } from 'react';
import { Tabs, type TabItem } from '../kit/Tabs';
import { useSelectedTabInView, useSidewaysStrip } from '../kit/useStrip';
import { translate } from '../i18n/translate';
import { consoleTabId, runTabId } from '../sessions/tabIds';

export interface BottomConsole {
  ordinal: number;
  owner: string;
  folder: string | null;
}

export interface BottomRun {
  ordinal: number;
  owner: string;
  title: string;
  finished: boolean;
}

export interface BottomTabsProps {
  active: string;
  /** Raised to bring the selected tab into view again even when it stays selected. */
  revealCount?: number;
  onChange: (id: string) => void;
  terminalFolder: string | null;
  publicationRoot: string | null;
  consoles: readonly BottomConsole[];
  runs: readonly BottomRun[];
  onCloseConsole?: (ordinal: number) => void;
  onRequestCloseRun?: (ordinal: number) => void;
}

type Item = Omit<TabItem, 'tabId' | 'controls' | 'selected' | 'onSelect'>;

export function bottomTabItems(props: Omit<BottomTabsProps, 'active' | 'onChange' | 'revealCount'>, focusOutput: () => void): Item[] {
  const items: Item[] = [
    { id: 'output', label: translate('bottomTabs.output'), icon: 'terminal' },
    { id: 'log', label: translate('bottomTabs.log'), icon: 'file' },
  ];
  if (props.terminalFolder !== null) {
    items.push({
      id: 'terminal',
      label: translate('bottomTabs.terminal'),
      icon: 'terminal',
      title: props.terminalFolder,
      ariaLabel: translate('bottomTabs.terminalIn', { path: props.terminalFolder }),
    });
  }
  if (props.publicationRoot !== null) {
    items.push({ id: 'publication', label: translate('bottomTabs.publication'), icon: 'file', title: props.publicationRoot });
  }
  for (const entry of props.consoles) {
    const names = { n: entry.ordinal, name: entry.owner, path: entry.folder ?? '' };
    const onClose = props.onCloseConsole;
    items.push({
      id: consoleTabId(entry.ordinal),
      label: translate('bottomTabs.console', names),
      icon: 'terminal',
      title: entry.folder ?? undefined,
      ariaLabel: entry.folder !== null ? translate('bottomTabs.consoleOfIn', names) : translate('bottomTabs.consoleOf', names),
      closeLabel: translate('bottomTabs.closeConsole', names),
      onClose: onClose
        ? () => {
            onClose(entry.ordinal);
            focusOutput();
          }
        : undefined,
    });
  }
  for (const run of props.runs) {
    const names = { n: run.ordinal, name: run.owner, title: run.title };
    const onClose = props.onRequestCloseRun;
    items.push({
      id: runTabId(run.ordinal),
      label: run.title,
      suffix: translate('bottomTabs.run', names),
      icon: 'terminal',
      title: run.title,
      ariaLabel: translate('bottomTabs.runOf', names),
      closeLabel: translate('bottomTabs.closeRun', names),
      onClose: run.finished && onClose ? () => onClose(run.ordinal) : undefined,
    });
  }
  return items;
}

const focusOutputTab = () => document.getElementById('bottom-tab-output')?.focus();

export function BottomTabs({ active, revealCount, onChange, ...rest }: BottomTabsProps) {
  const items = bottomTabItems(rest, focusOutputTab).map((item) => ({
    ...item,
    tabId: `bottom-tab-${item.id}`,
    controls: `bottom-panel-${item.id}`,
    selected: item.id === active,
    onSelect: () => onChange(item.id),
  }));
  // The strip scrolls sideways: a tab chosen from elsewhere (a console revealed, the output tab
  // after a close) is brought into view, and so is the selected one when the stage's width changes
  // under the strip.
  const strip = useRef<HTMLDivElement>(null);
  useSelectedTabInView(strip, [active, revealCount]);
  useSidewaysStrip(strip);
  return <Tabs ref={strip} items={items} variant="bottom" label={translate('bottomTabs.region')} roving closeAs="mark" />;
}

// The bottom panel's content until the runs subsystem lands: its tab strip with the log, the
// publication transcript and the consoles, which work on their own; run output is a placeholder.
import { useEffect, useState } from 'react';
import { BottomTabs } from '../panel/BottomTabs';
import { LogViewer } from '../panel/LogViewer';
import { PublicationPanel } from '../panel/PublicationPanel';
import { ConsoleTerminal } from '../sessions/PlainTerminals';
import { consoleTabId, isConsoleTab } from '../sessions/tabIds';
import { Placeholder } from './Placeholder';
import type { RunPanelProps } from './runs';

export function RunPanel({ publication, consoles, fontFamily, fontSize, theme }: RunPanelProps) {
  const [active, setActive] = useState('output');
  useEffect(() => {
    if (consoles.reveal !== null) setActive(consoleTabId(consoles.reveal));
  }, [consoles.reveal]);
  const openConsole = consoles.open.some((entry) => consoleTabId(entry.ordinal) === active);
  let shown = active;
  if ((active === 'publication' && publication.root === null) || (isConsoleTab(active) && !openConsole)) shown = 'output';
  let body = null;
  if (shown === 'log') body = <LogViewer fontFamily={fontFamily} fontSize={fontSize} />;
  else if (shown === 'publication') body = <PublicationPanel transcript={publication.transcript} hasRoot={publication.root !== null} />;
  else if (!isConsoleTab(shown)) body = <Placeholder name="RunOutput" />;
  return (
    <div className="run-panel">
      <BottomTabs
        active={shown}
        onChange={setActive}
        terminalFolder={null}
        publicationRoot={publication.root}
        consoles={consoles.open.map((entry) => ({ ordinal: entry.ordinal, owner: consoles.nameOf(entry.subject), folder: entry.folder }))}
        runs={[]}
        onCloseConsole={consoles.onClose}
      />
      <div id={`bottom-panel-${shown}`} role="tabpanel" aria-labelledby={`bottom-tab-${shown}`} className="run-panel-body">
        {body}
        {/* Every open console stays mounted, its shell running, while another tab is shown. */}
        {consoles.open.map((entry) => (
          <ConsoleTerminal
            key={entry.ordinal}
            subject={entry.subject}
            hidden={shown !== consoleTabId(entry.ordinal)}
            fontFamily={fontFamily}
            fontSize={fontSize}
            theme={theme}
            onStarted={(answer) => consoles.onStarted(entry.ordinal, answer)}
          />
        ))}
      </div>
    </div>
  );
}

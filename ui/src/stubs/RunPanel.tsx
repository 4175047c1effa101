// The bottom panel's content until the runs subsystem lands: its tab strip with the log and
// the publication transcript, which work on their own; run output and consoles are placeholders.
import { useState } from 'react';
import { BottomTabs } from '../panel/BottomTabs';
import { LogViewer } from '../panel/LogViewer';
import { PublicationPanel } from '../panel/PublicationPanel';
import { Placeholder } from './Placeholder';
import type { RunPanelProps } from './runs';

export function RunPanel({ publication, consoles, fontFamily, fontSize }: RunPanelProps) {
  const [active, setActive] = useState('output');
  const shown = active === 'publication' && publication.root === null ? 'output' : active;
  let body;
  if (shown === 'log') body = <LogViewer fontFamily={fontFamily} fontSize={fontSize} />;
  else if (shown === 'publication') body = <PublicationPanel transcript={publication.transcript} hasRoot={publication.root !== null} />;
  else body = <Placeholder name={shown === 'output' ? 'RunOutput' : 'Console'} />;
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
      </div>
    </div>
  );
}

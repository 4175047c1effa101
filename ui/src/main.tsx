// Entry of the web user interface: mounts the app root into the page's mount point.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import './frame/frame.css';
import './layout/layout.css';
import './panel/panel.css';
import './settings/settings.css';
import './projects/projects.css';
import './threads/threads.css';
import './developments/developments.css';
import './developments/orphans/orphans.css';
import './runs/runs.css';
import './publication/publication.css';
// The stylesheets of the screens that load on demand: the build ships one stylesheet, and only
// what the entry imports reaches it.
import '@xterm/xterm/css/xterm.css';
import './sessions/terminals.css';
import './workspace/workspace.css';
import './files/files.css';
import './git/git.css';
import './markdown/markdown.css';
import './governance/governance.css';
import './profiles/profiles.css';
import './tasks/tasks.css';
import { App } from './app/App';
import { CrashBoundary } from './app/CrashBoundary';
import { restCaretsWhenQuiet } from './lib/caretRest';

const root = document.getElementById('root');
if (!root) throw new Error('#root is missing from index.html');
restCaretsWhenQuiet();
createRoot(root).render(
  <StrictMode>
    <CrashBoundary>
      <App />
    </CrashBoundary>
  </StrictMode>,
);

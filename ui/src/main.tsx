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
import { App } from './app/App';
import { CrashBoundary } from './app/CrashBoundary';

const root = document.getElementById('root');
if (!root) throw new Error('#root is missing from index.html');
createRoot(root).render(
  <StrictMode>
    <CrashBoundary>
      <App />
    </CrashBoundary>
  </StrictMode>,
);

// Placeholder frame of the app root: mounts and lets the splash go.
import { useEffect } from 'react';
import { dismissSplash } from './splash';

export function App() {
  useEffect(() => {
    dismissSplash();
  }, []);
  return (
    <div className="app-frame">
      <header className="mq-titlebar" />
      <main className="app-main" />
      <footer className="mq-statusbar" />
    </div>
  );
}

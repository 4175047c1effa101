// Whether the window is maximized, asked at mount and again after every resize.
import { useEffect, useState } from 'react';
import { isWindowMaximized, onWindowResized } from './windowCommands';

export function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    const ask = () => {
      // A failed query keeps the last known flag.
      isWindowMaximized().then(
        (answer) => {
          if (live) setMaximized(answer);
        },
        () => undefined,
      );
    };
    ask();
    onWindowResized(() => ask()).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
  return maximized;
}

// The session tab's area: the active thread's notice and turn state over the agent terminals,
// one per listed thread, all kept alive and only the active one shown.
import type { ReactNode } from 'react';
import { translate } from '../i18n/translate';
import { Alert } from '../kit';
import { lazyComponent } from '../lib/lazyComponent';
import type { TerminalTheme } from '../sessions/terminalKit';
import '../sessions/terminals.css';
import type { SessionBook } from './useSessionBook';

const SessionTerminal = lazyComponent(() => import('../sessions/SessionTerminal').then((m) => m.SessionTerminal));

export interface SessionAreaProps {
  notice?: string;
  turn?: 'working' | 'waiting';
  children?: ReactNode;
}

export function SessionArea({ notice, turn, children }: SessionAreaProps) {
  return (
    <div className="session-area">
      {notice !== undefined && (
        <Alert tone="warning" selectable className="session-notice">
          {notice}
        </Alert>
      )}
      {/* The line stays while empty: were it to come and go with every turn of the agent, the
          terminal would gain or lose a row each time and the agent would be resized. Empty, it
          is only room: the area lies over the other tabs' views, so it must not take their presses. */}
      <div className="session-turn-state" data-marked={turn !== undefined || undefined} aria-hidden={turn === undefined || undefined}>
        {turn !== undefined && (
          <span className="turn-state" data-state={turn}>
            {translate(turn === 'working' ? 'thread.agentWorking' : 'thread.waitingForYou')}
          </span>
        )}
      </div>
      <div className="terminals" role="group" aria-label={translate('session.rawOutput')}>
        {children}
      </div>
    </div>
  );
}

export interface AgentTerminalsProps {
  threadIds: readonly string[];
  /** The thread whose terminal shows: active, with its session tab selected. */
  shownId: string | null;
  frozen: boolean;
  font: { family: string; size: number };
  theme: TerminalTheme;
  stoppedAtLoad: Record<string, true> | null;
  withoutSession: Record<string, true>;
  book: SessionBook;
}

/** Nothing until the stop list is known: a thread stopped last time must not start. */
export function AgentTerminals({ threadIds, shownId, frozen, font, theme, stoppedAtLoad, withoutSession, book }: AgentTerminalsProps) {
  if (stoppedAtLoad === null) return null;
  return (
    <>
      {threadIds.map((id) => (
        <SessionTerminal
          key={id}
          ref={book.handleOf(id)}
          threadId={id}
          hidden={id !== shownId}
          frozen={frozen}
          fontFamily={font.family}
          fontSize={font.size}
          theme={theme}
          stoppedAtLoad={stoppedAtLoad}
          withoutSession={Boolean(withoutSession[id])}
          {...book.terminalCallbacks}
        />
      ))}
    </>
  );
}

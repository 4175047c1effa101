// The last resort: when rendering fails, say so plainly instead of leaving a blank window.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Alert, Button } from '../kit';
import { translate } from '../i18n/translate';

interface State {
  failure: string | null;
}

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  try {
    return String(error);
  } catch {
    return Object.prototype.toString.call(error);
  }
}

export class CrashBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failure: failureText(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[morvaquentis] la interfaz cayó:', error, info.componentStack);
  }

  render() {
    if (this.state.failure === null) return this.props.children;
    return (
      <Alert tone="severe" selectable className="last-resort">
        <h1>{translate('crash.title')}</h1>
        <p>{translate('crash.body')}</p>
        <pre>{this.state.failure}</pre>
        <Button onClick={() => window.location.reload()}>{translate('crash.reload')}</Button>
        <p className="hint">{translate('crash.consoleHasDetail')}</p>
      </Alert>
    );
  }
}

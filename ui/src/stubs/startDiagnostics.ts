// Placeholder of the page's telemetry until the sessions subsystem lands: starts nothing.
export function startDiagnostics(): () => void {
  return () => undefined;
}

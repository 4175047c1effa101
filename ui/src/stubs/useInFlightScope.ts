// Placeholder of the governance-refresh scope until the governance subsystem lands.
export interface InFlightScope {
  scope: {
    registry: Record<string, true>;
    markDone: (key: string) => void;
    request: (threadId: string, threadName: string) => void;
  };
}

const SCOPE: InFlightScope = {
  scope: { registry: {}, markDone: () => undefined, request: () => undefined },
};

export function useInFlightScope(): InFlightScope {
  return SCOPE;
}

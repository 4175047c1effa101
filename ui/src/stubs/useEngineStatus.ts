// Placeholder of the governance engine's status: unknown until the governance subsystem lands.
export interface EngineStatus {
  available: boolean;
  minimum: string;
}

export function useEngineStatus(): EngineStatus | null {
  return null;
}

// Placeholder: whether a governance refresh runs for a key.
export function useIsInFlight(registry: Record<string, true>, key: string | null): boolean {
  return key !== null && registry[key] === true;
}

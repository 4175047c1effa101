// The session book's input for the window's tests: nothing launching, no thread without its
// session, and callbacks that only record their calls.
import { vi } from 'vitest';
import type { SessionBookInput } from './useSessionBook';

export function sessionBookInput(overrides: Partial<SessionBookInput> = {}): SessionBookInput {
  return {
    launching: {},
    withoutSession: {},
    onLaunching: vi.fn(),
    onWithoutSession: vi.fn(),
    onStoppedConsumed: vi.fn(),
    onSessionExit: vi.fn(),
    onError: vi.fn(),
    entryCount: () => 0,
    ...overrides,
  };
}

import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// The suite shares the machine with native builds: a state that comes, comes late there, so a
// wait gives up well after a second (and still well inside the test's own time limit).
configure({ asyncUtilTimeout: 8000 });

afterEach(() => {
  cleanup();
});

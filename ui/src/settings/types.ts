// The preferences record as the native side answers it; keys the window does not know are kept.

export interface Preferences {
  kestruneExe?: string;
  kestruneExeMissing?: boolean;
  ombriskUrl?: string;
  ombriskClientTokenPath?: string;
  [key: string]: unknown;
}

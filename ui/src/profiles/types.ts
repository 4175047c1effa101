// An agent profile as the native side lists, saves and returns it (the compact command form).
// Optional members are left out when absent, never null.

export type ResumeStrategy = { kind: 'none' } | { kind: 'cwd'; args?: string[] } | { kind: 'id'; args: string[] };

export type BriefingVehicle = { kind: 'none' } | { kind: 'arg'; args: string[] } | { kind: 'env'; name: string };

export type WaitingSetupStep =
  | { kind: 'file'; path: string; content: string }
  | { kind: 'jsonMerge'; path: string; marker: string; value: unknown };

export interface WaitingVerify {
  command: string;
  args: string[];
  contains: string;
}

export interface WaitingSetup {
  file: string;
  workingFile?: string;
  steps: WaitingSetupStep[];
  verify?: WaitingVerify;
}

export interface TranscriptSource {
  format: string;
  dir: string;
}

export interface OneShot {
  args: string[];
}

export interface AgentProfile {
  id: string;
  name: string;
  command: string;
  args: string[];
  env?: Record<string, string>;
  resume: ResumeStrategy;
  sessionIdFile?: string;
  briefing?: BriefingVehicle;
  waitingFile?: string;
  workingFile?: string;
  waitingSetup?: WaitingSetup;
  transcript?: TranscriptSource;
  oneShot?: OneShot;
}

/** What a check of a profile's notification watching found. */
export interface SetupStatus {
  profileReady: boolean;
  steps: { path: string; describe: string; satisfied: boolean }[];
  verified: 'yes' | 'no' | 'unknown';
}

export interface ProfileDeleted {
  affectedThreadIds: string[];
}

export interface ProfilesRestored {
  restored: string[];
}

export interface WaitingSetupRepaired {
  profile: AgentProfile;
  status: SetupStatus;
}

export interface ProfileMissingPayload {
  threadId: string;
  profileId: string;
}

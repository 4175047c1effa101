// Wrappers of the agent-profile commands and of the checks of a profile's notification
// watching. Each returns the bridge's promise: a rejection reaches the caller as it came.
import { invokeCommand, onEvent, type Unlisten } from '../lib/bridge';
import type {
  AgentProfile,
  ProfileDeleted,
  ProfileMissingPayload,
  ProfilesRestored,
  SetupStatus,
  WaitingSetupRepaired,
} from './types';

export const profilesList = () => invokeCommand<AgentProfile[]>('profiles_list');
export const profileSave = (profile: AgentProfile) => invokeCommand<AgentProfile>('profile_save', { profile });
export const profileDelete = (id: string) => invokeCommand<ProfileDeleted>('profile_delete', { id });
export const profilesRestoreDefaults = () => invokeCommand<ProfilesRestored>('profiles_restore_defaults');
export const onProfileMissing = (callback: (payload: ProfileMissingPayload) => void): Promise<Unlisten> =>
  onEvent('profile_missing', callback);

export const waitingSetupCheck = (profile: AgentProfile) => invokeCommand<SetupStatus>('waiting_setup_check', { profile });
export const waitingSetupRepair = (profile: AgentProfile) =>
  invokeCommand<WaitingSetupRepaired>('waiting_setup_repair', { profile });

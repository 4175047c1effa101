// The window's one registry of watched repositories, shared by every git view.
import { gitWatch } from './api';
import { createWatchRegistry } from './watchRegistry';

export const repositoryWatch = createWatchRegistry(gitWatch);

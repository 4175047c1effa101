// Wrappers of the file access and file dialog commands, shared by every screen that reads a
// file of a root or asks for a path. Each returns the bridge's promise unchanged.
import { definedArgs, invokeCommand } from '../lib/bridge';
import type { TreeEntry } from './model';

const send = <T>(command: string, args: Record<string, unknown>): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

export interface FileContent {
  content: string;
}

export interface PickedPath {
  path: string | null;
}

export const fsList = (root: string, path: string) => send<TreeEntry[]>('fs_list', { root, path });
export const fsRead = (root: string, path: string) => send<FileContent>('fs_read', { root, path });
export const fsWrite = (root: string, path: string, content: string) =>
  send<null>('fs_write', { root, path, content });
export const pickFolder = (title?: string) => send<PickedPath>('pick_folder', { title });
export const pickFilePath = (title?: string, extensions?: readonly string[]) =>
  send<PickedPath>('pick_file_path', { title, extensions });

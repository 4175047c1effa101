// The file screens as the workspace mounts them.
export { FileTree } from '../files/FileTree';
export { FileEditor } from '../files/FileEditor';

// The Markdown renderer that other screens use: parse safely, then draw with a fallback.
export { parseBlocks, parseInline, parseMarkdown, parseMarkdownSafe } from './model';
export type { Block, Inline, ListItem, SafeParse } from './model';
export { MarkdownDocument } from './MarkdownDocument';
export { MarkdownView, type MarkdownViewProps } from './MarkdownView';
export { MarkdownViewToggle, type MarkdownViewMode } from './MarkdownViewToggle';

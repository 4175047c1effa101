// Draws parsed Markdown, or the caller's fallback when drawing throws.
import { Component, type ReactNode } from 'react';
import { MarkdownDocument } from './MarkdownDocument';
import type { Block } from './model';

export interface MarkdownViewProps {
  blocks: readonly Block[];
  /** What is shown instead of the document when drawing it failed. */
  fallback: ReactNode;
  /** Told once per failure. */
  onFailed?: () => void;
}

interface MarkdownViewState {
  failed: boolean;
  /** The blocks the failure belongs to: another parse result tries again. */
  blocks: readonly Block[];
}

export class MarkdownView extends Component<MarkdownViewProps, MarkdownViewState> {
  state: MarkdownViewState = { failed: false, blocks: this.props.blocks };

  static getDerivedStateFromProps(props: MarkdownViewProps, state: MarkdownViewState): Partial<MarkdownViewState> | null {
    return props.blocks === state.blocks ? null : { failed: false, blocks: props.blocks };
  }

  static getDerivedStateFromError(): Partial<MarkdownViewState> {
    return { failed: true };
  }

  componentDidCatch(): void {
    this.props.onFailed?.();
  }

  render(): ReactNode {
    return this.state.failed ? this.props.fallback : <MarkdownDocument blocks={this.props.blocks} />;
  }
}

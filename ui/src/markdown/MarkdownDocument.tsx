// Draws parsed Markdown with plain elements. Every piece of the document ends up as text: no
// HTML is interpreted, links carry no destination and images are never loaded.
import type { ReactNode } from 'react';
import { joinClasses, Table } from '../kit';
import type { Block, Inline } from './model';
import './markdown.css';

function InlineNodes({ nodes }: { nodes: readonly Inline[] }) {
  return <>{nodes.map((node, index) => <InlineNode key={index} node={node} />)}</>;
}

function InlineNode({ node }: { node: Inline }): ReactNode {
  switch (node.kind) {
    case 'text':
      return node.text;
    case 'code':
      return <code className="md-code-inline">{node.text}</code>;
    case 'strong':
      return <strong><InlineNodes nodes={node.children} /></strong>;
    case 'em':
      return <em><InlineNodes nodes={node.children} /></em>;
    case 'strike':
      return <del><InlineNodes nodes={node.children} /></del>;
    case 'link':
      // Deliberately without href: a document from a repository never navigates the window.
      return <a className="md-link"><InlineNodes nodes={node.children} /></a>;
    case 'image':
      return (
        <span className="md-image">
          {node.alt}
          <code className="md-image-dest">{node.dest}</code>
        </span>
      );
  }
}

function Blocks({ blocks }: { blocks: readonly Block[] }) {
  return <>{blocks.map((block, index) => <BlockNode key={index} block={block} />)}</>;
}

function HeadingNode({ level, className, children }: { level: number; className: string; children: ReactNode }) {
  const Element = (['h1', 'h2', 'h3', 'h4', 'h5', 'h6'] as const)[Math.min(Math.max(level, 1), 6) - 1] ?? 'h6';
  return <Element className={className}>{children}</Element>;
}

function BlockNode({ block, topLevel = false }: { block: Block; topLevel?: boolean }): ReactNode {
  const cls = (name: string) => joinClasses(name, topLevel && 'md-block');
  switch (block.kind) {
    case 'frontMatter':
      return <pre className={cls('md-front')}>{block.text}</pre>;
    case 'heading':
      return (
        <HeadingNode level={block.level} className={cls('md-h')}>
          <InlineNodes nodes={block.children} />
        </HeadingNode>
      );
    case 'paragraph':
      return <p className={cls('md-p')}><InlineNodes nodes={block.children} /></p>;
    case 'code':
      return <pre className={cls('md-code')}><code>{block.text}</code></pre>;
    case 'quote':
      return <blockquote className={cls('md-quote')}><Blocks blocks={block.blocks} /></blockquote>;
    case 'list': {
      const items = block.items.map((item, index) => (
        <li key={index}>
          <InlineNodes nodes={item.children} />
          <Blocks blocks={item.blocks} />
        </li>
      ));
      if (block.ordered) return <ol className={cls('md-list')} start={block.start}>{items}</ol>;
      return <ul className={cls('md-list')}>{items}</ul>;
    }
    case 'table':
      return (
        <div className={cls('md-table-wrap')}>
          <Table
            className="md-table"
            head={block.header.map((cell, index) => <InlineNodes key={index} nodes={cell} />)}
            rows={block.rows.map((row, index) => ({
              key: String(index),
              cells: row.map((cell, column) => <InlineNodes key={column} nodes={cell} />),
            }))}
          />
        </div>
      );
    case 'rule':
      return <hr className={cls('md-rule')} />;
  }
}

export function MarkdownDocument({ blocks }: { blocks: readonly Block[] }) {
  return (
    <div className="md-doc">
      {blocks.map((block, index) => <BlockNode key={index} block={block} topLevel />)}
    </div>
  );
}

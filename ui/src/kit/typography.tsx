// Text styles, badges, cards and the empty-list text.
import type { ElementType, HTMLAttributes, ReactNode } from 'react';
import { joinClasses } from './joinClasses';

export type TextVariant = 'h1' | 'h2' | 'h3' | 'body' | 'caption' | 'label' | 'id' | 'mono';

const TEXT_VARIANTS: Record<TextVariant, { className: string; element: ElementType }> = {
  h1: { className: 'mq-h1', element: 'h1' },
  h2: { className: 'mq-h2', element: 'h2' },
  h3: { className: 'mq-h3', element: 'h3' },
  body: { className: 'mq-text', element: 'p' },
  caption: { className: 'mq-caption', element: 'span' },
  label: { className: 'mq-label', element: 'span' },
  id: { className: 'mq-id', element: 'code' },
  mono: { className: 'mq-mono', element: 'code' },
};

export interface TextProps extends HTMLAttributes<HTMLElement> {
  variant: TextVariant;
  as?: ElementType;
  children?: ReactNode;
}

export function Text({ variant, as, className, children, ...rest }: TextProps) {
  const style = TEXT_VARIANTS[variant];
  const Element = as ?? style.element;
  return (
    <Element className={joinClasses(style.className, className)} {...rest}>
      {children}
    </Element>
  );
}

export type BadgeTone = 'neutral' | 'ok' | 'warn' | 'error' | 'info' | 'working';
const BADGE_TONES: ReadonlySet<string> = new Set(['ok', 'warn', 'error', 'info', 'working']);

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: BadgeTone;
}

export function Badge({ tone = 'neutral', className, children, ...rest }: BadgeProps) {
  return (
    <span className={joinClasses('mq-badge', BADGE_TONES.has(tone) && `mq-badge--${tone}`, className)} {...rest}>
      {children}
    </span>
  );
}

export interface CardProps extends HTMLAttributes<HTMLElement> {
  halo?: boolean;
  flush?: boolean;
  as?: ElementType;
}

export function Card({ halo, flush, as: Element = 'section', className, children, ...rest }: CardProps) {
  return (
    <Element className={joinClasses('mq-card', halo && 'mq-card--halo', flush && 'mq-card--flush', className)} {...rest}>
      {children}
    </Element>
  );
}

export function EmptyText({ className, children, ...rest }: HTMLAttributes<HTMLParagraphElement>) {
  return (
    <p className={joinClasses('mq-empty', className)} {...rest}>
      {children}
    </p>
  );
}

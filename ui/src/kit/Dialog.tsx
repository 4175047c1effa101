// The modal dialog: a backdrop, a focus-trapped panel, and optional resizing. It is drawn on the
// page's body wherever it is opened from, so a scrolling panel or a floating window that holds the
// control that opened it never clips it or stacks over it.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { translate } from '../i18n/translate';
import {
  currentViewport,
  dialogSizes,
  initialDialogSize,
  minimumSize,
  wantedWidth,
  type Size,
  type Viewport,
} from './dialogSizes';
import { inertOutside, trapTab } from './focus';
import { Icon } from './Icon';
import { joinClasses } from './joinClasses';
import { ResizeHandles } from './ResizeHandle';
import { useResizable } from './useResizable';
import { useSurfaceFocus } from './useSurfaceFocus';

export interface DialogProps {
  id?: string;
  title: string;
  onClose: () => void;
  children?: ReactNode;
  resizable?: boolean;
  wantsWidth?: number;
  /** CSS variables for the panel, such as the typography of the view that opened it, which it no longer sits in. */
  vars?: CSSProperties;
}

// Open dialogs, lowest first: Escape closes only the one on top.
const openDialogs: object[] = [];

export const RESIZABLE_WITHOUT_ID = 'Dialog: `id` is required when `resizable` — the size is keyed by it.';

function useDialogSize(id: string | undefined, resizable: boolean, wantsWidth: number | undefined) {
  const [viewport, setViewport] = useState<Viewport>(currentViewport);
  const [start] = useState(() => (resizable && id ? initialDialogSize(id, currentViewport()) : null));
  const [size, setSize] = useState<Size>(() => start?.size ?? { w: 0, h: 0 });
  const wantApplied = useRef(false);

  useEffect(() => {
    if (!resizable) return undefined;
    const onResize = () => setViewport(currentViewport());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [resizable]);

  useEffect(() => {
    if (!start || start.remembered || wantsWidth === undefined || wantApplied.current) return;
    // Once only: a wanted width that changes later does not move a dialog the user sees.
    wantApplied.current = true;
    const w = wantedWidth(wantsWidth, currentViewport());
    setSize((current) => ({ ...current, w }));
  }, [start, wantsWidth]);

  const commit = (next: Size) => {
    setSize(next);
    if (id) dialogSizes.set(id, next);
  };
  return { viewport, size, min: minimumSize(viewport), commit };
}

export function Dialog({ id, title, onClose, children, resizable = false, wantsWidth, vars }: DialogProps) {
  if (resizable && !id) throw new Error(RESIZABLE_WITHOUT_ID);
  const backdropRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const { viewport, size, min, commit } = useDialogSize(id, resizable, wantsWidth);
  const { beginResize, nudge } = useResizable({ panelRef, initial: size, min, viewport, onCommit: commit });

  useSurfaceFocus(panelRef);

  useLayoutEffect(() => {
    const backdrop = backdropRef.current;
    return backdrop ? inertOutside(backdrop) : undefined;
  }, []);

  useEffect(() => {
    const token = {};
    openDialogs.push(token);
    const onKeyDown = (event: KeyboardEvent) => {
      // A menu that used the key already, or a dialog opened over this one, takes precedence.
      if (event.key !== 'Escape' || event.defaultPrevented || openDialogs[openDialogs.length - 1] !== token) return;
      closeRef.current();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      openDialogs.splice(openDialogs.indexOf(token), 1);
    };
  }, []);

  const sized = resizable ? ({ '--dialog-w': `${Math.round(size.w)}px`, '--dialog-h': `${Math.round(size.h)}px` } as CSSProperties) : undefined;
  const style = vars || sized ? { ...vars, ...sized } : undefined;

  return createPortal(
    <div
      ref={backdropRef}
      className="dialog-backdrop"
      // Neither closes the dialog nor moves the focus.
      onPointerDown={(event) => event.preventDefault()}
    >
      <div
        ref={panelRef}
        className={joinClasses('mq-panel dialog', resizable && 'resizable')}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        style={style}
        onPointerDown={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (panelRef.current) trapTab(panelRef.current, event);
        }}
      >
        <header>
          <h2 className="mq-h1">{title}</h2>
          <button type="button" className="close" aria-label={translate('common.closeLower')} onClick={onClose}>
            <Icon name="close" small />
          </button>
        </header>
        <div className="dialog-body">{children}</div>
        {resizable && <ResizeHandles size={size} min={min} viewport={viewport} beginResize={beginResize} nudge={nudge} />}
      </div>
    </div>,
    document.body,
  );
}

// A non-modal window over the page: draggable, resizable, collapsible, stacked with the others.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { translate } from '../i18n/translate';
import { currentViewport, dialogSizes, minimumSize, wantedWidth, type Size, type Viewport } from './dialogSizes';
import {
  CASCADE_STEP,
  clampPosition,
  initialFloatingSize,
  placementForAnchored,
  reclampSize,
  shownSize,
} from './floatingGeometry';
import { floatingStack, type Position } from './floatingStack';
import { Icon } from './Icon';
import { joinClasses } from './joinClasses';
import { ResizeHandles } from './ResizeHandle';
import { useFloatingDrag } from './useFloatingDrag';
import { useResizable } from './useResizable';
import { useSurfaceFocus } from './useSurfaceFocus';

export interface FloatingWindowProps {
  id: string;
  title: string;
  /** Raised by the opener each time the user asks again for the open window. */
  askedAgain?: number;
  collapsible?: boolean;
  wantsWidth?: number;
  onClose: () => void;
  children?: ReactNode;
}

function samePosition(a: Position | null, b: Position | null): boolean {
  return a === b || (a !== null && b !== null && a.x === b.x && a.y === b.y);
}

export function FloatingWindow({ id, title, askedAgain, collapsible = false, wantsWidth, onClose, children }: FloatingWindowProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>(currentViewport);
  const [start] = useState(() => initialFloatingSize(id, currentViewport()));
  const [size, setSize] = useState<Size>(start.size);
  const [collapsed, setCollapsed] = useState(false);
  const [index, setIndex] = useState(0);
  const [placed, setPlaced] = useState<Position | null>(() => {
    const remembered = floatingStack.position(id);
    return remembered ? clampPosition(remembered, start.size, currentViewport()) : null;
  });
  const askedAtMount = useRef(askedAgain);
  const wantApplied = useRef(false);
  const level = useSyncExternalStore(floatingStack.subscribe, () => floatingStack.level(id));
  const shown = shownSize(size, collapsed, viewport);
  const min = minimumSize(viewport);

  useSurfaceFocus(panelRef);

  useLayoutEffect(() => {
    setIndex(floatingStack.register(id));
    return () => floatingStack.unregister(id);
  }, [id]);

  useEffect(() => {
    const onResize = () => setViewport(currentViewport());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useEffect(() => {
    if (!collapsed) setSize((current) => reclampSize(current, viewport));
  }, [viewport, collapsed]);

  useEffect(() => {
    if (start.remembered || wantsWidth === undefined || wantApplied.current) return;
    wantApplied.current = true;
    const w = wantedWidth(wantsWidth, currentViewport());
    setSize((current) => ({ ...current, w }));
  }, [start.remembered, wantsWidth]);

  // Keep the window inside the viewport whenever anything that moves it changes.
  useEffect(() => {
    const counted = shownSize(size, collapsed, viewport);
    setPlaced((current) => {
      const next = current ? clampPosition(current, counted, viewport) : placementForAnchored(index, counted, viewport);
      return samePosition(current, next) ? current : next;
    });
  }, [index, size, collapsed, viewport]);

  useEffect(() => {
    if (askedAgain === askedAtMount.current) return;
    floatingStack.raise(id);
    setCollapsed(false);
    panelRef.current?.focus();
  }, [askedAgain, id]);

  const { beginResize, nudge } = useResizable({
    panelRef,
    initial: size,
    min,
    viewport,
    onCommit: (next) => {
      dialogSizes.set(id, next);
      setSize(next);
    },
  });
  const beginDrag = useFloatingDrag({ id, panelRef, placed, size: shown, viewport, onPlaced: setPlaced });

  const style = {
    '--dialog-w': `${Math.round(shown.w)}px`,
    '--dialog-h': `${Math.round(size.h)}px`,
    '--floating-cascade': `${index * CASCADE_STEP}px`,
    ...(placed ? { '--fw-x': `${Math.round(placed.x)}px`, '--fw-y': `${Math.round(placed.y)}px` } : {}),
    zIndex: level,
  } as CSSProperties;

  return (
    <div
      ref={panelRef}
      className={joinClasses('mq-panel floating-window', placed && 'placed', collapsed && 'is-collapsed')}
      role="dialog"
      aria-label={title}
      tabIndex={-1}
      style={style}
      onFocusCapture={() => floatingStack.raise(id)}
      onKeyDown={(event) => {
        // React bubbles keys from portaled children (a dialog opened from this window) up to here:
        // only a key pressed inside the window's own element closes it.
        const inside = event.target instanceof Node && panelRef.current?.contains(event.target);
        if (event.key === 'Escape' && !event.defaultPrevented && inside) onClose();
      }}
    >
      <header onPointerDown={beginDrag}>
        <h2 className="mq-h1">{title}</h2>
        {collapsible && (
          <button
            type="button"
            className="close"
            aria-label={collapsed ? translate('floatingWindow.restore') : translate('floatingWindow.collapse')}
            onClick={() => setCollapsed((value) => !value)}
          >
            <Icon name={collapsed ? 'restore' : 'minimize'} small />
          </button>
        )}
        <button type="button" className="close" aria-label={translate('common.closeLower')} onClick={onClose}>
          <Icon name="close" small />
        </button>
      </header>
      <div className="floating-window-body">{children}</div>
      {!collapsed && <ResizeHandles size={size} min={min} viewport={viewport} beginResize={beginResize} nudge={nudge} />}
    </div>
  );
}

// An icon of the kit's set; it takes its colour from the surrounding text.
import { iconPaths, type IconName } from './icons';
import { joinClasses } from './joinClasses';

export interface IconProps {
  name: IconName | (string & {});
  small?: boolean;
  /** Degrees; 90, 180 and 270 are styled. */
  rotate?: number;
  className?: string;
}

export function Icon({ name, small, rotate, className }: IconProps) {
  // An unknown name draws an empty icon rather than failing.
  const path = Object.prototype.hasOwnProperty.call(iconPaths, name) ? iconPaths[name as IconName] : '';
  return (
    <svg
      className={joinClasses('mq-icon', small && 'mq-icon--sm', className)}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      data-rotate={rotate}
    >
      <path d={path} />
    </svg>
  );
}

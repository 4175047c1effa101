// The component kit: stateless pieces that keep no data, call no command and show only the
// texts they are given.
export { joinClasses } from './joinClasses';
export { iconPaths, type IconName } from './icons';
export { Icon } from './Icon';
export { Button, IconButton } from './Button';
export { Text, Badge, Card, EmptyText } from './typography';
export { Input, TextArea, Select, Checkbox, Radio, Switch } from './inputs';
export { Alert, StatusMark, Progress } from './feedback';
export { Field, Fieldset, PathPicker, SearchBox } from './forms';
export { Segmented } from './Segmented';
export { Dialog } from './Dialog';
export { Confirm } from './Confirm';
export { FloatingWindow } from './FloatingWindow';
export { ResizeHandle } from './ResizeHandle';
export { useResizable } from './useResizable';
export { dialogDefaultSize, dialogSizes } from './dialogSizes';
export { floatingStack } from './floatingStack';
export { Row, TreeRow } from './Row';
export { Checklist, RepeatableRows, PanelHeader } from './lists';
export { Tabs, ButtonTabs } from './Tabs';
export { Table } from './Table';
export { MenuBar } from './MenuBar';
export { SubMenu } from './SubMenu';
export { SEPARATOR, type Menu, type MenuEntry } from './menuModel';
export { ContextMenu } from './ContextMenu';
export { menuFocusReturn } from './menuFocusReturn';

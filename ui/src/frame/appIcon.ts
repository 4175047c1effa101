// The 32 x 32 application icon, carried in the script so the title bar needs no request.
export const APP_ICON =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAVklEQVR42mNgQAMSGbf/0xIz4AK0thivQ+htOYYjBtQBA2U53BGjDhh1ACEFlILh4wBqyo06YNQBow4YdcCoA0YdMNogGXXAoOkbDJ6u2YB3Tgeyew4A4dLQ5PqEzR4AAAAASUVORK5CYII=';

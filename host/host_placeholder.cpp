// PLACEHOLDER: keeps the host's portable library non-empty until the host is built.
int wavelleHostPlaceholder = 0;

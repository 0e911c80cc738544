/* A blob whose end symbol is missing. */
const char _binary_hw_blob_half_start[] = {1, 2, 3};

/* A function under a factory-like name: the lookup must not hand it out. */
int create_hw_blob_classifier(void) { return 7; }

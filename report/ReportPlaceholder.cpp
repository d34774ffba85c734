// replaced by the page writer

// idle_tool: the trivial tool of the start-up benchmarks, which does nothing.
int main() { return 0; }

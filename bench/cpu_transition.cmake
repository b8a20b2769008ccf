fx_benchmark(cpu_transition cpu_transition.cpp DEPS fx_engine)

# One frame of the animated parameter update: random signals against plain values.
fx_benchmark(param_update param_update.cpp DEPS fx_engine)

fx_benchmark(effect_values effect_values.cpp DEPS fx_effect)

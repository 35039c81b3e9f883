-- The demo's start-up script: the program hands over the nine module tables.
local action, ai, commands, commands2, enemy, machine, particle, terrain, widget = ...

function game_main(name, client, mails)
    if name then
        print("online as " .. name)
    end
    if action.setNextScene and action.createActionScene then
        action.setNextScene(function()
            local scene = action.createActionScene(0, 0)
            print("demo: scene started")
            io.stdout:flush()
            -- damage numbers: bound to the function below on first use
            action.getPool(scene, "createDamageViewer")
            return scene
        end)
    end
end

function createDamageViewer(scene)
    return action.createDamageViewer()
end
